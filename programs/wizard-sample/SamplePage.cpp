#include "SamplePage.h"

#include <QStringList>
#include <cstdio>

#include "CPortalWnd.h"
#include "DetailsPage.h"
#include "FinishPage.h"
#include "IContentController.h"
#include "WDPageNavigation.h"
#include "WelcomePage.h"

bool SamplePage::sHasFinishCode = false;
int SamplePage::sFinishCode = 0;

void PrintLine(const QStringList& fields)
{
    const QByteArray line = fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void SamplePage::processBeforeNavigate(QString url, bool& cancel)
{
    PrintLine({QStringLiteral("before"), QLatin1String(mObjectName), url});
    // The page's Cancel and Close buttons: the window cancels the
    // navigation itself; the run ends here.
    if (url.contains(QLatin1String("fakefile?cancel"))) {
        cancel = true;
        mpCPortalWnd->reject();
        return;
    }
    leaving(url);
    const QString page = pageNameFromUrl(url);
    const QString mine = QLatin1String(mObjectName);
    if (page == QLatin1String("Welcome.html") && mine != QLatin1String("WelcomePage"))
        mpNextPage = new WelcomePage();
    else if (page == QLatin1String("Details.html") && mine != QLatin1String("DetailsPage"))
        mpNextPage = new DetailsPage();
    else if (page == QLatin1String("Finish.html") && mine != QLatin1String("FinishPage"))
        mpNextPage = new FinishPage(this);
}

void SamplePage::processDocComplete(QString url)
{
    QString title;
    if (mpContentController)
        mpContentController->getTitle(title);
    PrintLine({QStringLiteral("complete"), QLatin1String(mObjectName), url, title});
    mpCPortalWnd->setPageTitle(title);
    documentShown(url);
}
