#pragma once

// Scope holders for libcurl's resources and the process-wide libcurl set-up.

#include <curl/curl.h>

// curl_global_init on creation, curl_global_cleanup at process exit.
class CUTCurlGlobal {
public:
    // Created by the first caller and kept until the process ends.
    static CUTCurlGlobal& Instance();
    bool HasSsl() const { return mHasSsl; }

    CUTCurlGlobal(const CUTCurlGlobal&) = delete;
    CUTCurlGlobal& operator=(const CUTCurlGlobal&) = delete;
    ~CUTCurlGlobal();

private:
    CUTCurlGlobal();
    bool mInitialised = false;
    bool mHasSsl = false;
};

class CUTCurlMultiHolder {
public:
    CUTCurlMultiHolder() : mMulti(curl_multi_init()) {}
    ~CUTCurlMultiHolder()
    {
        if (mMulti) curl_multi_cleanup(mMulti);
    }
    CUTCurlMultiHolder(const CUTCurlMultiHolder&) = delete;
    CUTCurlMultiHolder& operator=(const CUTCurlMultiHolder&) = delete;

    CURLM* Get() const { return mMulti; }

    // Runs one transfer of the easy handle to its end and returns its
    // libcurl result. Throws CUTCommException when the library shuts down.
    CURLcode PerformTransfer(CURL* easy);

private:
    CURLM* mMulti;
};

class CUTCurlEasyHolder {
public:
    CUTCurlEasyHolder() : mEasy(curl_easy_init()) {}
    ~CUTCurlEasyHolder()
    {
        if (mEasy) curl_easy_cleanup(mEasy);
    }
    CUTCurlEasyHolder(const CUTCurlEasyHolder&) = delete;
    CUTCurlEasyHolder& operator=(const CUTCurlEasyHolder&) = delete;

    CURL* Get() const { return mEasy; }

private:
    CURL* mEasy;
};

class CUTCurlSlistHolder {
public:
    CUTCurlSlistHolder() = default;
    ~CUTCurlSlistHolder() { Reset(); }
    CUTCurlSlistHolder(const CUTCurlSlistHolder&) = delete;
    CUTCurlSlistHolder& operator=(const CUTCurlSlistHolder&) = delete;

    // False when libcurl could not add the line.
    bool Append(const char* line)
    {
        curl_slist* list = curl_slist_append(mList, line);
        if (list == nullptr) return false;
        mList = list;
        return true;
    }
    void Reset()
    {
        if (mList) curl_slist_free_all(mList);
        mList = nullptr;
    }
    curl_slist* Get() const { return mList; }

private:
    curl_slist* mList = nullptr;
};

// The easy handle attached to the multi handle for the holder's lifetime.
class CUTCurlMultiAttach {
public:
    CUTCurlMultiAttach(CURLM* multi, CURL* easy)
        : mMulti(multi), mEasy(easy), mAttached(curl_multi_add_handle(multi, easy) == CURLM_OK)
    {
    }
    ~CUTCurlMultiAttach()
    {
        if (mAttached) curl_multi_remove_handle(mMulti, mEasy);
    }
    CUTCurlMultiAttach(const CUTCurlMultiAttach&) = delete;
    CUTCurlMultiAttach& operator=(const CUTCurlMultiAttach&) = delete;

    bool IsAttached() const { return mAttached; }

private:
    CURLM* mMulti;
    CURL* mEasy;
    bool mAttached;
};
