#pragma once

#include <QString>

#include "CPageHandler.h"

// What every page object of the sample does: it prints the events it
// receives, titles the window after the page, hands over by page name and
// ends the run when the user cancels.
class SamplePage : public CPageHandler {
public:
    explicit SamplePage(const char* objectName) : mObjectName(objectName) {}

    void processBeforeNavigate(QString url, bool& cancel) override;
    void processDocComplete(QString url) override;

    // The value FinishPage ends the run with, when one was given; else it
    // accepts the dialog.
    static bool sHasFinishCode;
    static int sFinishCode;

protected:
    // The page's own part of a completed document and of a navigation.
    virtual void documentShown(const QString& url) = 0;
    virtual void leaving(const QString& url) { (void)url; }

private:
    const char* mObjectName;
};

// One tab-separated line on standard output, written at once.
void PrintLine(const QStringList& fields);
