#pragma once

#include <QString>

#include "SamplePage.h"

// The summary of what was entered; the run ends once it is shown.
class FinishPage : public SamplePage {
public:
    // Takes the entries of the details page when that is where the user came from.
    explicit FinishPage(const SamplePage* from);

protected:
    void documentShown(const QString& url) override;

private:
    QString mFullName, mComputer, mEdition, mUpdates;
};
