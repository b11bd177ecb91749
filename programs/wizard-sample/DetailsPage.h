#pragma once

#include <QString>

#include "SamplePage.h"

// The form: filled in from what the run knows about the computer, read
// back when the user goes on.
class DetailsPage : public SamplePage {
public:
    DetailsPage() : SamplePage("DetailsPage") {}

    // What the form held when the user went on.
    QString fullName, computer, editionText, updates;

protected:
    void documentShown(const QString& url) override;
    void leaving(const QString& url) override;
};
