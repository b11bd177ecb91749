#pragma once

#include "KTVVorqQtBaseFacility.h"
#include "KtvmainExport.h"

#include "KTVDictionary.h"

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

private:
    KTVSTATUS showMessageBox(KTVPipeSession* session, KTVPipePacket* request, bool withParentAndFocus);
    void answerButton(KTVPipeFacilityInvocationContext* context, int button);

    KTVQtApplication* mApplication;
};
