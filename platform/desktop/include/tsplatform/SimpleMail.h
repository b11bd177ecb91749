// Simple MAPI in the desktop's terms: the mail client library is the
// desktop's mail helper xdg-email found on PATH, and sending a message opens
// the user's mail client with a new message filled in, which the user sends
// or drops there. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsplatform {

// Results as simple MAPI numbers them.
enum MapiResult : uint32_t {
    kMapiSuccess = 0,
    kMapiUserAbort = 1,
    kMapiFailure = 2,
    kMapiAttachmentNotFound = 11,
    kMapiAttachmentOpenFailure = 12,
    kMapiUnknownRecipient = 14,
};

inline constexpr uint32_t kMapiTo = 1;
inline constexpr uint32_t kMapiLogonUi = 0x01;
inline constexpr uint32_t kMapiNewSession = 0x02;
inline constexpr uint32_t kMapiDialog = 0x08;

struct MapiRecipient {
    uint32_t recipClass = kMapiTo;
    std::string name;
    std::string address;
};

struct MapiAttachment {
    std::string pathName;
    std::string fileName;
    int32_t position = 0;
};

struct MapiMessage {
    std::string subject;
    std::string noteText;
    std::vector<MapiRecipient> recipients;
    std::vector<MapiAttachment> files;
};

class MailClient {
public:
    MailClient() = default;
    MailClient(const MailClient&) = delete;
    MailClient& operator=(const MailClient&) = delete;

    // LoadLibrary: false when no xdg-email lies on PATH.
    bool load();
    // GetProcAddress: false when the one found cannot be run.
    bool findSendMail();
    void unload();

    // MAPISendMail: runs the helper without a shell and waits for it. A
    // recipient is given by its address, else by its name, which must then
    // be an address (there is no address book to resolve it): anything else
    // is kMapiUnknownRecipient, and nothing is started.
    uint32_t sendMail(const MapiMessage& message, uint32_t flags);

    // The helper that load() found; empty before.
    const std::string& program() const { return mProgram; }

private:
    std::string mProgram;
    bool mCallable = false;
};

}  // namespace tsplatform
