#include "CUTProxyDlg.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "CUTLoggerManager.h"
#include "CUTProxyDlgLabels.h"
#include "CUTStringConverter.h"
#include "QuilletSettings.h"
#include "UTLifecycle.h"
#include "UTUtilities.h"
#include "tsplatform/PromptProcess.h"

namespace {

// Set by tests only, which need not wait the whole time-out; 0: the
// shipped value.
std::atomic<int32_t> gInputTimeoutForTests{0};

// The dialog reads at most this many characters of each box.
const size_t kMaxEntry = 259;

const char kPromptName[] = "quillet-proxy-prompt";

std::u16string Truncated(const std::u16string& text)
{
    if (text.size() <= kMaxEntry) return text;
    size_t n = kMaxEntry;
    // Never keep half of a surrogate pair.
    if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return text.substr(0, n);
}

// One "key=value" line of the prompt's input; a line break in the value
// could pass for another key.
void AppendPromptLine(std::string& out, const char* key, const std::u16string& value)
{
    std::string text = UTToUtf8(value);
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    out += key;
    out += '=';
    out += text;
    out += '\n';
}

template <class S>
void Wipe(S& text)
{
    std::fill(text.begin(), text.end(), typename S::value_type(0));
    text.clear();
}

// "user\npassword\n" -> the two texts; false when the first line is not
// complete.
bool ParseAnswer(const std::string& output, std::u16string& userName, std::u16string& password)
{
    size_t first = output.find('\n');
    if (first == std::string::npos) return false;
    size_t second = output.find('\n', first + 1);
    std::string user = output.substr(0, first);
    std::string pass = output.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (!user.empty() && user.back() == '\r') user.pop_back();
    if (!pass.empty() && pass.back() == '\r') pass.pop_back();
    userName = UTFromUtf8(user);
    password = UTFromUtf8(pass);
    Wipe(user);
    Wipe(pass);
    return true;
}

}  // namespace

int32_t CUTProxyDlg::InputTimeoutSeconds()
{
    const int32_t chosen = gInputTimeoutForTests.load();
    return chosen > 0 ? chosen : kInputTimeoutSeconds;
}

void CUTProxyDlg::SetInputTimeoutForTests(int32_t seconds) { gInputTimeoutForTests.store(seconds > 0 ? seconds : 0); }

CUTProxyDlg::CUTProxyDlg() : mLocale(u"Eng"), mpPrompt(new tsplatform::PromptProcess)
{
    mpInputTimer = std::make_shared<Timer>(
        FunctionInvoker<CUTProxyDlg, int>(&CUTProxyDlg::OnInputTimeout, this), InputTimeoutSeconds(),
        kInputTimerId);
    mpShutdownTimer = std::make_shared<Timer>(
        FunctionInvoker<CUTProxyDlg, int>(&CUTProxyDlg::OnShutdownPoll, this), kShutdownPollSeconds,
        kShutdownTimerId);
}

CUTProxyDlg::~CUTProxyDlg()
{
    // The timers' threads are waited for before the prompt they may end
    // goes away.
    if (mpInputTimer) {
        mpInputTimer->Stop();
        mpInputTimer.reset();
    }
    if (mpShutdownTimer) {
        mpShutdownTimer->Stop();
        mpShutdownTimer.reset();
    }
    mpPrompt.reset();
    Wipe(mPassword);
}

void CUTProxyDlg::SetProxyName(const std::u16string& name) { mProxyName = name; }

void CUTProxyDlg::SetLocale(const char16_t* locale)
{
    if (locale != nullptr) mLocale = locale;
}

std::u16string CUTProxyDlg::GetEnteredUserName() const
{
    std::lock_guard<std::mutex> guard(mStateLock);
    return mUserName;
}

std::u16string CUTProxyDlg::GetEnteredPassword() const
{
    std::lock_guard<std::mutex> guard(mStateLock);
    return mPassword;
}

std::string CUTProxyDlg::PromptProgramPath()
{
    const char* override = std::getenv("QUILLET_PROXY_PROMPT");
    if (override != nullptr && *override != '\0') return override;
    if (QUILLET_SETTING_PROXY_PROMPT[0] != '\0') return QUILLET_SETTING_PROXY_PROMPT;
    std::u16string module;
    GetModulePath(UTModuleHandle(), module);
    std::string path = UTToUtf8(module);
    size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Beside the library in the build tree; where the installation puts it
    // (relative to the installed library) otherwise.
    const std::string beside = path + kPromptName;
    if (FileExists(UTFromUtf8(beside).c_str())) return beside;
    return path + QUILLET_SETTING_INSTALLED_PROXY_PROMPT;
}

int32_t CUTProxyDlg::DoModal()
{
    {
        std::lock_guard<std::mutex> guard(mStateLock);
        if (mState != State::Created) return kEndNotShown;
        mState = State::Open;
        if (mEndRequested) {
            mState = State::Closed;
            return mEndCode;
        }
    }
    if (!OnInitDialog()) {
        std::lock_guard<std::mutex> guard(mStateLock);
        mState = State::Closed;
        return kEndNotShown;
    }

    int exitCode = -1;
    std::string output;
    bool endedByItself = mpPrompt->Wait(exitCode, output);
    bool endRequested;
    {
        std::lock_guard<std::mutex> guard(mStateLock);
        endRequested = mEndRequested;
    }
    if (!endRequested) {
        std::u16string userName;
        std::u16string password;
        if (endedByItself && exitCode == 0 && ParseAnswer(output, userName, password)) {
            OnOK(userName, password);
        } else {
            if (!endedByItself || exitCode != 1)
                UTLOG(UT_LOG_WARNING, "The proxy prompt ended with status %d", exitCode);
            OnCancel();
        }
        Wipe(userName);
        Wipe(password);
    }
    Wipe(output);

    std::lock_guard<std::mutex> guard(mStateLock);
    mState = State::Closed;
    return mEndCode;
}

bool CUTProxyDlg::OnInitDialog()
{
    // Centring, the topmost frame and the first focus are the prompt's own.
    mTitle = CUTProxyDlgLabels::GetConnectToLabel(mLocale) + u" " + mProxyName;
    mProxyLabel = mProxyName;
    mUserNameLabel = CUTProxyDlgLabels::GetUserNameLabel(mLocale);
    mPasswordLabel = CUTProxyDlgLabels::GetPasswordLabel(mLocale);
    mOkButton = CUTProxyDlgLabels::GetOkLabel(mLocale);
    mCancelButton = CUTProxyDlgLabels::GetCancelLabel(mLocale);

    std::string input;
    AppendPromptLine(input, "title", mTitle);
    AppendPromptLine(input, "proxy", mProxyLabel);
    AppendPromptLine(input, "userLabel", mUserNameLabel);
    AppendPromptLine(input, "passwordLabel", mPasswordLabel);
    AppendPromptLine(input, "ok", mOkButton);
    AppendPromptLine(input, "cancel", mCancelButton);

    std::string program = PromptProgramPath();
    std::string error;
    if (!mpPrompt->Start(program, {}, input, error)) {
        UTLOG(UT_LOG_WARNING, "The proxy prompt cannot be shown: %s", error.c_str());
        return false;
    }
    mpInputTimer->Start();
    mpShutdownTimer->Start();
    return true;
}

void CUTProxyDlg::OnOK(const std::u16string& userName, const std::u16string& password)
{
    {
        std::lock_guard<std::mutex> guard(mStateLock);
        // A time-out or shutdown that came first wins: nothing is taken.
        if (mState == State::Closed || mEndRequested) return;
        mUserName = Truncated(userName);
        mPassword = Truncated(password);
        mEndRequested = true;
        mEndCode = kEndOk;
    }
    mpPrompt->End();
}

void CUTProxyDlg::OnCancel() { EndDialog(kEndCancelled); }

void CUTProxyDlg::OnInputTimeout(int)
{
    {
        std::lock_guard<std::mutex> guard(mStateLock);
        if (mState != State::Open || mEndRequested) return;
    }
    UTLOG(UT_LOG_DEVDBG, "Timeout! User didn't input anything, close the dialog!");
    EndDialog(kEndCancelled);
}

void CUTProxyDlg::OnShutdownPoll(int)
{
    if (!UTIsShuttingDown()) return;
    {
        std::lock_guard<std::mutex> guard(mStateLock);
        if (mState != State::Open || mEndRequested) return;
    }
    UTLOG(UT_LOG_DEVDBG, "Product Shutdown!");
    EndDialog(kEndCancelled);
}

void CUTProxyDlg::EndDialog(int32_t code)
{
    {
        std::lock_guard<std::mutex> guard(mStateLock);
        if (mState == State::Closed || mEndRequested) return;
        mEndRequested = true;
        mEndCode = code;
    }
    mpPrompt->End();
}
