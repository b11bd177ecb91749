#pragma once

#include <QString>

class KTVUIElement;
class QWidget;

// Puts a form's top widget into a window of ours: the window takes the
// form's name (which the stylesheets select on), title, size and icon, the
// light theme and an element bound to its buttons. False when the form
// cannot be built.
bool ktvHostForm(QWidget* window, const QString& form, const QString& locale, KTVUIElement** element);
