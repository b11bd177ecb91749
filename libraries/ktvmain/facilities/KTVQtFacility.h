#pragma once

#include "KTVVorqQtBaseFacility.h"
#include "KtvmainExport.h"

#include "KTVDictionary.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class KTVPipeFacilityInvocationContext;
class KTVPipePacket;
class KTVPipeSession;
class KTVQtApplication;

// The facility "ktv" of the Qt application: a message box of up to four
// buttons (MessageBox, and TestInternal without parent window or focus
// handling) and the account sign-in for a client (BriselSignOnDialog).
class KTVMAIN_API KTVQtFacility : public KTVVorqQtBaseFacility {
    Q_OBJECT
public:
    explicit KTVQtFacility(KTVQtApplication* application);
    ~KTVQtFacility() override;
    QString facility() const override;

public slots:
    KTVSTATUS MessageBox(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS TestInternal(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS BriselSignOnDialog(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    void button0_clicked(KTVPipeFacilityInvocationContext* context);
    void button1_clicked(KTVPipeFacilityInvocationContext* context);
    void button2_clicked(KTVPipeFacilityInvocationContext* context);
    void button3_clicked(KTVPipeFacilityInvocationContext* context);
    // For "MessageBox": "selectors" = ("MessageBox"); empty for other codes.
    KTVDictionary methodInformation(const QString& code) override;

public:
    // A sign-in waiting in its event loops, and the top-level windows that
    // first showed while it was the innermost handler running (its window):
    // a client's sign-in holds no window of a client served inside it.
    struct RunningSignIn {
        KTVPipeSession* session = nullptr;
        KTVPipePacket* request = nullptr;
        QList<QPointer<QWidget>> windows;
    };
    // Innermost last.
    const QList<RunningSignIn*>& runningSignIns() const { return mSignIns; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KTVSTATUS showMessageBox(KTVPipeSession* session, KTVPipePacket* request, bool withParentAndFocus);
    void answerButton(KTVPipeFacilityInvocationContext* context, int button);

    KTVQtApplication* mApplication;
    QList<RunningSignIn*> mSignIns;
};
