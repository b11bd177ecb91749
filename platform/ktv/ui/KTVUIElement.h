#pragma once

#include "KTVExport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class KTVDictionaryList;
class KTVPipeFacilityInvocationContext;
class QTranslator;
class QWidget;

// The element of a window built from a form: binds the window to its
// delegate (a button named N calls the delegate's slot N_clicked with the
// element's invocation context), its context, close selection and locale,
// and fills the window's texts from a dictionary list. A child of its
// window; it goes with the window.
class KTV_EXPORT KTVUIElement : public QObject {
    Q_OBJECT
public:
    explicit KTVUIElement(QWidget* window, const QString& locale = QString());
    ~KTVUIElement() override;

    void setDelegate(QObject* delegate);
    QObject* delegate() const { return mDelegate.data(); }
    // The client process whose foreground window lets this window come to
    // the front and take the focus.
    void setClientPID(qint64 pid) { mClientPID = pid; }
    qint64 clientPID() const { return mClientPID; }
    // Takes over the caller's reference; a previous context is released.
    void setContext(KTVPipeFacilityInvocationContext* context);
    KTVPipeFacilityInvocationContext* context() const { return mContext; }
    void setCloseSelection(int selection) { mCloseSelection = selection; }
    int closeSelection() const { return mCloseSelection; }
    // Emits localeChanged when the locale changes.
    void setLocale(const QString& locale);
    QString locale() const { return mLocale; }
    QWidget* widget() const { return mWindow.data(); }

    // Replaces the placeholders in the window's texts (window title, texts,
    // titles, descriptions, tool tips of every child) from the list, with the
    // translator of the element's locale. May be called again: each text
    // keeps the template it was filled from until the program sets another.
    void interpolate(KTVDictionaryList* list);

    // The window's descendant of that object name; null when none.
    QWidget* child(const QString& name) const;
    // Sets a property of a child; a text given for a picture or icon
    // property is loaded from that path. False when the child is missing.
    bool setChildProperty(const QString& child, const char* property, const QVariant& value);
    void hideChild(const QString& child);
    void showChild(const QString& child);
    // Shown (enabled) when the key's value in the list is "True", else
    // hidden (disabled).
    void showChildIf(const QString& child, const QString& key, KTVDictionaryList* list);
    void enableChildIf(const QString& child, const QString& key, KTVDictionaryList* list);
    void enableChild(const QString& child, bool on);
    void setChildFocus(const QString& child);

    // The coming close is the program's: it answers nothing.
    void setClosing(bool closing) { mClosing = closing; }
    bool isClosing() const { return mClosing; }
    // Shows and raises the window; with 'activate' it also takes the focus
    // when the client's window (or none) is in front.
    void bringToFront(bool activate);
    // Shows the window; it takes the focus as with bringToFront(true), but
    // is not raised above the others.
    void show();

    static KTVUIElement* elementFromChild(QObject* object);
    static KTVUIElement* elementFromQObject(QObject* window);

    // The translation file of the forms and selector texts, per locale
    // through KTVTranslatorCache.
    static void setTranslationFile(const QString& qmFile);
    static QString translationFile();
    QTranslator* translator() const;

signals:
    void closing();
    void localeChanged(const QString& locale);

public slots:
    // Deletes the window.
    void destroy();

private slots:
    void buttonClicked();

private:
    friend class KTVUIDialog;
    friend class KTVUIWidget;
    friend bool ktvHostForm(QWidget*, const QString&, const QString&, KTVUIElement**);
    void connectButtons();
    void windowClosing();

    QPointer<QWidget> mWindow;
    QPointer<QObject> mDelegate;
    KTVPipeFacilityInvocationContext* mContext = nullptr;
    qint64 mClientPID = 0;
    int mCloseSelection = 0;
    QString mLocale;
    bool mClosing = false;
    bool mClosingSignalled = false;
};
