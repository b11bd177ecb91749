#pragma once

#include <QString>
#include <QUiLoader>

class QWidget;

// Builds forms from the library's resources (":/forms/<name>.ui"), with the
// custom widget classes the forms name, their texts translated for a
// locale by their string ids, and the platform's light-theme stylesheets.
class KTVUIFormLoader : public QUiLoader {
    Q_OBJECT
public:
    explicit KTVUIFormLoader(QObject* parent = nullptr);

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr, const QString& name = QString()) override;

    // A form name is a plain resource name: letters, digits and underscores.
    // Request codes choose forms, so nothing may reach a path on disk.
    static bool isFormName(const QString& form);
    static QString formPath(const QString& form);

    // The form's top widget as a child of 'parent' (which may be null);
    // null when the form is unknown or cannot be read.
    static QWidget* loadForm(const QString& form, const QString& locale, QWidget* parent);

    // The light-theme stylesheets of this platform ("lnx_LightThemeForm.css"
    // and "lnx_content.css" under ":/css/"), joined; empty when absent.
    static QString styleSheet();
};
