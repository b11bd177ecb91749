#include "FinishPage.h"

#include "CPortalWnd.h"
#include "DetailsPage.h"
#include "IContentController.h"
#include "WDPageNavigation.h"

FinishPage::FinishPage(const SamplePage* from) : SamplePage("FinishPage")
{
    if (const auto* details = dynamic_cast<const DetailsPage*>(from)) {
        mFullName = details->fullName;
        mComputer = details->computer;
        mEdition = details->editionText;
        mUpdates = details->updates == QLatin1String("ask") ? QStringLiteral("Ask me first")
                                                             : QStringLiteral("Install automatically");
    }
}

void FinishPage::documentShown(const QString& url)
{
    if (pageNameFromUrl(url) != QLatin1String("Finish.html"))
        return;
    if (mpContentController) {
        const QString none = QStringLiteral("(not given)");
        mpContentController->setInnerText(QString(), QStringLiteral("sumName"), mFullName.isEmpty() ? none : mFullName);
        mpContentController->setInnerText(QString(), QStringLiteral("sumComputer"),
                                          mComputer.isEmpty() ? none : mComputer);
        mpContentController->setInnerText(QString(), QStringLiteral("sumEdition"), mEdition.isEmpty() ? none : mEdition);
        mpContentController->setInnerText(QString(), QStringLiteral("sumUpdates"), mUpdates.isEmpty() ? none : mUpdates);
    }
    if (sHasFinishCode)
        mpCPortalWnd->done(sFinishCode);
    else
        mpCPortalWnd->accept();
}
