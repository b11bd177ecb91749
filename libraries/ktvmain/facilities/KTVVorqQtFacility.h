#pragma once

#include "KTVDictionary.h"
#include "KTVVorqQtBaseFacility.h"
#include "KtvmainExport.h"

#include <QPointer>
#include <QString>

#include <functional>

class KTVDictionaryList;
class KTVPipeFacilityInvocationContext;
class KTVPipePacket;
class KTVPipeSession;
class KTVQtApplication;
class KTVUIDialog;
class KTVUIElement;
class QWidget;
class QMovie;

// The facility "vorq" of the Qt application: error, choice, optional-message,
// please-wait and privacy-statement dialogs, a relay for in-process tests, and
// any other form of the library opened by its code; with the slots that the
// forms' buttons call.
class KTVMAIN_API KTVVorqQtFacility : public KTVVorqQtBaseFacility {
    Q_OBJECT
public:
    explicit KTVVorqQtFacility(KTVQtApplication* application);
    ~KTVVorqQtFacility() override;
    QString facility() const override;

    // How long one ping of the internet check may take.
    static const int kPingLimitMs = 30000;

public slots:
    KTVSTATUS _default(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response) override;
    KTVSTATUS ErrorDialog(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS PrivacyPolicyDialog(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS PleaseWaitDialog(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS ChoiceDialog(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS OptionalMessageDialog(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS TestInternal(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);

    void closeDialog_clicked(KTVPipeFacilityInvocationContext* context);
    void optionalDoNotShowChanged(int state);
    void OK_clicked(KTVPipeFacilityInvocationContext* context);
    void close_clicked(KTVPipeFacilityInvocationContext* context);
    void decline_clicked(KTVPipeFacilityInvocationContext* context);
    void accept_clicked(KTVPipeFacilityInvocationContext* context);
    void button1_clicked(KTVPipeFacilityInvocationContext* context);
    void button2_clicked(KTVPipeFacilityInvocationContext* context);
    void button3_clicked(KTVPipeFacilityInvocationContext* context);

    // No code lists selectors.
    KTVDictionary methodInformation(const QString& code) override;

    void checkInternetConnection(bool& connected);
    void internetInaccessible(const QString& link);
    void privacyPolicySelectionChanged(int state);

    void pleaseWaitDialogDestroyed(QObject* object);
    void pleaseWaitDialogShow();
    void pleaseWaitDialogHide();
    void pleaseWaitDialogClose(KTVPipeFacilityInvocationContext* context, int selection);
    void pleaseWaitDialogClose(KTVPipeFacilityInvocationContext* context);

private:
    KTVSTATUS showErrorDialog(KTVPipeSession* session, KTVPipePacket* request);
    // The form opened for the request with the values of 'list' (released
    // here), the user's close answered by respondClosed; 'prepare' sets the
    // window up before its values bind. Null, nothing left open, on failure.
    KTVUIDialog* openAnsweredDialog(const QString& form, const QString& locale, QWidget* parent,
                                    KTVPipeSession* session, KTVPipePacket* request, KTVDictionaryList* list,
                                    const std::function<void(KTVUIDialog*)>& prepare = nullptr);
    void answerButton(KTVPipeFacilityInvocationContext* context, const QString& resultKey);
    bool isHostReachable(const QString& host) const;

    KTVQtApplication* mApplication;
    QMovie* mWaitAnimation = nullptr;
    // Not owned; cleared when its window goes.
    QPointer<KTVUIElement> mPleaseWaitElement;
};
