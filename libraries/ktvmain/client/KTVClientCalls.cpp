#include "KTVClientCalls.h"

#include "KTVDictionary.h"
#include "KTVNestedLoopGuard.h"
#include "KTVPipeInternalConduit.h"
#include "KTVPipePacket.h"
#include "KTVPipeSession.h"

#include <functional>

namespace {

// Opens a session, sends the request built by 'fill' plus the extra keys,
// and returns the answer's "selected_button"; 0 without sending when too
// many waits are nested already.
int sendForSelection(const QString& name, KTVDictionary* extra, const std::function<void(KTVPipePacket*)>& fill)
{
    KTVNestedLoopGuard level;
    if (!level.entered()) return 0;
    KTVPipeSession* session = KTVPipeInternalConduit::connect();
    if (!session) return 0;
    KTVPipePacket* request = new KTVPipePacket(name, nullptr, KTVPipe::Synchronous);
    KTVPipePacket* response = new KTVPipePacket(KTVPipe::Synchronous);
    fill(request);
    if (extra) request->updateAttributes(extra);
    session->send(request, response);
    request->release();
    const int selection = static_cast<int>(response->attributeAsLong(QStringLiteral("selected_button")));
    response->release();
    session->release();
    return selection;
}

}  // namespace

int ktvMessageBox(const QString& title, const QString& caption, long icon, const QString& button0,
                  long button0Result, const QString& button1, long button1Result, const QString& button2,
                  long button2Result, const QString& button3, long button3Result, KTVDictionary* extra)
{
    return sendForSelection(QStringLiteral("ktv.MessageBox"), extra, [&](KTVPipePacket* request) {
        request->setAttribute(QStringLiteral("title"), title, false);
        request->setAttribute(QStringLiteral("icon"), icon);
        request->setAttribute(QStringLiteral("caption"), caption, true);
        request->setAttribute(QStringLiteral("button_0"), button0, true);
        request->setAttribute(QStringLiteral("button_1"), button1, true);
        request->setAttribute(QStringLiteral("button_2"), button2, true);
        request->setAttribute(QStringLiteral("button_3"), button3, true);
        request->setAttribute(QStringLiteral("button_0_result"), button0Result);
        request->setAttribute(QStringLiteral("button_1_result"), button1Result);
        request->setAttribute(QStringLiteral("button_2_result"), button2Result);
        request->setAttribute(QStringLiteral("button_3_result"), button3Result);
    });
}

int ktvErrorDialog(const QString& title, const QString& caption, const QString& detail, long icon,
                   const QString& selector, const QString& locale, KTVDictionary* extra)
{
    return sendForSelection(QStringLiteral("vorq.ErrorDialog"), extra, [&](KTVPipePacket* request) {
        request->setAttribute(QStringLiteral("title"), title, true);
        request->setAttribute(QStringLiteral("caption"), caption, true);
        request->setAttribute(QStringLiteral("detail"), detail, true);
        request->setAttribute(QStringLiteral("selector"), selector, true);
        request->setAttribute(QStringLiteral("locale"), locale, true);
        if (icon != 0) request->setAttribute(QStringLiteral("icon"), icon);
    });
}

int vorqErrorDialog(const QString& selector, const QString& productName, long numDays, const QString& errorCode,
                    const QString& message, const QString& locale, KTVDictionary* extra)
{
    return sendForSelection(QStringLiteral("vorq.ErrorDialog"), extra, [&](KTVPipePacket* request) {
        request->setAttribute(QStringLiteral("selector"), selector, true);
        request->setAttribute(QStringLiteral("locale"), locale, true);
        request->setAttribute(QStringLiteral("license_name"), productName, true);
        request->setAttribute(QStringLiteral("error_code"), errorCode, true);
        request->setAttribute(QStringLiteral("message"), message, true);
        request->setAttribute(QStringLiteral("num_days"), numDays);
    });
}

int vorqChoiceDialog(const QString& selector, const QString& productName, const QString& errorCode,
                     const QString& message, const QString& locale, KTVDictionary* extra)
{
    return sendForSelection(QStringLiteral("vorq.ErrorDialog"), extra, [&](KTVPipePacket* request) {
        request->setAttribute(QStringLiteral("selector"), selector, true);
        request->setAttribute(QStringLiteral("locale"), locale, true);
        request->setAttribute(QStringLiteral("license_name"), productName, true);
        request->setAttribute(QStringLiteral("error_code"), errorCode, true);
        request->setAttribute(QStringLiteral("message"), message, true);
    });
}

int vorqOptionalMessageDialog(const QString& selector, const QString& showContext, const QString& locale,
                              KTVDictionary* extra)
{
    return sendForSelection(QStringLiteral("vorq.OptionalMessageDialog"), extra, [&](KTVPipePacket* request) {
        request->setAttribute(QStringLiteral("selector"), selector, true);
        request->setAttribute(QStringLiteral("locale"), locale, true);
        request->setAttribute(QStringLiteral("show_context"), showContext, true);
    });
}
