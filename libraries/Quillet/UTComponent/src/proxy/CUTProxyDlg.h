#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "FunctionInvoker.h"
#include "UTTimer.h"

namespace tsplatform {
class PromptProcess;
}

// The proxy credential dialog. Its window is the prompt program (see
// PromptProgramPath), which gets the title, the proxy name and the labels
// on its standard input and answers with the user name and the password on
// its standard output. The dialog closes by itself 60 seconds after it was
// shown and within a second of the library shutting down.
class CUTProxyDlg {
public:
    typedef UTTimer<FunctionInvoker<CUTProxyDlg, int>> Timer;

    // End codes.
    static constexpr int32_t kEndOk = 0;
    static constexpr int32_t kEndCancelled = 1223;
    // The window could not be created.
    static constexpr int32_t kEndNotShown = -1;

    // Timer ids and periods in seconds.
    static constexpr int32_t kInputTimerId = 4;
    static constexpr int32_t kInputTimeoutSeconds = 60;
    static constexpr int32_t kShutdownTimerId = 5;
    static constexpr int32_t kShutdownPollSeconds = 1;

    // The input time-out of dialogs created from now on: kInputTimeoutSeconds
    // unless a test set a shorter one with SetInputTimeoutForTests (0 puts
    // the shipped value back).
    static int32_t InputTimeoutSeconds();
    static void SetInputTimeoutForTests(int32_t seconds);

    CUTProxyDlg();
    virtual ~CUTProxyDlg();
    CUTProxyDlg(const CUTProxyDlg&) = delete;
    CUTProxyDlg& operator=(const CUTProxyDlg&) = delete;

    void SetProxyName(const std::u16string& name);
    // A null locale leaves the current one.
    void SetLocale(const char16_t* locale);
    std::u16string GetEnteredUserName() const;
    std::u16string GetEnteredPassword() const;

    // Shows the dialog and waits until it is closed; returns the end code.
    int32_t DoModal();

    // Handlers.
    bool OnInitDialog();
    void OnOK(const std::u16string& userName, const std::u16string& password);
    void OnCancel();
    void OnInputTimeout(int id);
    void OnShutdownPoll(int id);

    // Closes the dialog with the code; safe from any thread. Has no effect
    // once the dialog has closed.
    void EndDialog(int32_t code);

    // What OnInitDialog put on the window, for the tests.
    const std::u16string& GetTitle() const { return mTitle; }
    const std::u16string& GetProxyLabel() const { return mProxyLabel; }
    const std::u16string& GetUserNameLabel() const { return mUserNameLabel; }
    const std::u16string& GetPasswordLabel() const { return mPasswordLabel; }
    const std::u16string& GetOkButton() const { return mOkButton; }
    const std::u16string& GetCancelButton() const { return mCancelButton; }
    const std::u16string& GetLocale() const { return mLocale; }

    // The prompt program: $QUILLET_PROXY_PROMPT when set, else the
    // deployment setting, else "quillet-proxy-prompt" beside the library,
    // else the installed one (libexec's tessarin/ folder).
    static std::string PromptProgramPath();

private:
    enum class State { Created, Open, Closed };

    // The window's controls, as texts handed to the prompt.
    std::u16string mProxyLabel;
    std::u16string mUserNameLabel;
    std::u16string mPasswordLabel;
    std::u16string mOkButton;
    std::u16string mCancelButton;
    std::u16string mTitle;

    std::u16string mUserName;
    std::u16string mPassword;
    std::u16string mProxyName;
    std::shared_ptr<Timer> mpInputTimer;
    std::shared_ptr<Timer> mpShutdownTimer;
    std::u16string mLocale;

    std::unique_ptr<tsplatform::PromptProcess> mpPrompt;
    mutable std::mutex mStateLock;
    State mState = State::Created;
    bool mEndRequested = false;
    int32_t mEndCode = kEndCancelled;
};
