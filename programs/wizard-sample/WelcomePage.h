#pragma once

#include "SamplePage.h"

// The first page: what the assistant does.
class WelcomePage : public SamplePage {
public:
    WelcomePage() : SamplePage("WelcomePage") {}

protected:
    void documentShown(const QString&) override {}
};
