#include "DetailsPage.h"

#include <QString>
#include <pwd.h>
#include <unistd.h>

#include "CPortalData.h"
#include "CPortalWnd.h"
#include "IContentController.h"
#include "WDPageNavigation.h"

namespace {

// The user's full name from the account, else the login name.
QString AccountName()
{
    const passwd* account = getpwuid(geteuid());
    if (!account)
        return QString();
    QString gecos = QString::fromLocal8Bit(account->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
    return gecos.isEmpty() ? QString::fromLocal8Bit(account->pw_name) : gecos;
}

}  // namespace

void DetailsPage::documentShown(const QString& url)
{
    if (pageNameFromUrl(url) != QLatin1String("Details.html") || !mpContentController)
        return;
    IContentController* form = mpContentController;
    if (form->getValue(QStringLiteral("details"), QStringLiteral("fullName"), 0).isEmpty())
        form->setValue(QStringLiteral("details"), QStringLiteral("fullName"), AccountName(), 0);
    if (form->getValue(QStringLiteral("details"), QStringLiteral("computer"), 0).isEmpty())
        form->setValue(QStringLiteral("details"), QStringLiteral("computer"),
                       mpCPortalWnd->mpPortalData->getComputerName(), 0);
    form->setSelectOption(QStringLiteral("details"), QStringLiteral("edition"), QStringLiteral("office"));
    if (form->getRadioValue(QStringLiteral("details"), QStringLiteral("updates")).isEmpty())
        form->setRadioValue(QStringLiteral("details"), QStringLiteral("updates"), QStringLiteral("auto"));
}

void DetailsPage::leaving(const QString& url)
{
    if (pageNameFromUrl(url) != QLatin1String("Finish.html") || !mpContentController)
        return;
    IContentController* form = mpContentController;
    fullName = form->getValue(QStringLiteral("details"), QStringLiteral("fullName"), 0);
    computer = form->getValue(QStringLiteral("details"), QStringLiteral("computer"), 0);
    int selected = -1;
    editionText.clear();
    form->getSelectOption(QStringLiteral("details"), QStringLiteral("edition"), editionText, selected);
    updates = form->getRadioValue(QStringLiteral("details"), QStringLiteral("updates"));
}
