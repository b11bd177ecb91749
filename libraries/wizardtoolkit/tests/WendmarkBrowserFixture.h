#pragma once

// What the browser and window tests share: a private configuration folder
// without proxies, pages on 127.0.0.1, and the signals of a browser widget
// recorded.

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "BrowserTestSupport.h"
#include "CBrowserWidget.h"

namespace wdbrowsertest {

QString PagesFolder();
QString FileUrl(const QString& name);

// A configuration folder of its own (no Internet Settings store) and no
// proxy variables, for the life of the object.
class PrivateConfig {
public:
    PrivateConfig();
    QString path() const { return mFolder.path(); }

private:
    QTemporaryDir mFolder;
    browsertest::ScopedEnv mConfig;
    browsertest::ScopedEnv mHttp, mHttps, mNo;
};

// The widget's three signals as text lines; cancel flags answered as told.
struct SignalLog {
    QStringList before, complete, errors;
    QString cancelBeforeContaining;
    void attach(CBrowserWidget* widget);
    bool waitComplete(const QString& part, int count = 1, int timeoutMs = 10000) const;
};

}  // namespace wdbrowsertest
