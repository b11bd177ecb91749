#include "WDPageNavigation.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrl>

#include "CBrowserWidget.h"
#include "CInternalData.h"
#include "CPageHandler.h"
#include "CPortalData.h"
#include "CPortalWnd.h"
#include "WDCaption.h"
#include "WDDeferredDeletion.h"

QString pageNameFromUrl(const QString& url)
{
    static const QRegularExpression pageName(QStringLiteral("([a-zA-Z_]{6,50}.html)"));
    QString result;
    QRegularExpressionMatchIterator matches = pageName.globalMatch(url);
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        if (name.compare(QLatin1String("WDPlaceHolder.html"), Qt::CaseInsensitive) != 0)
            result = name;
    }
    return result;
}

bool isLocalUrl(const QString& url)
{
    return !url.contains(QLatin1String("https://"), Qt::CaseInsensitive)
        && !url.contains(QLatin1String("http://"), Qt::CaseInsensitive);
}

void CPortalData::switchToNextPage(CPageHandler* page)
{
    // A page of no window has nobody to hand over to (and the one that holds
    // it would keep a deleted page).
    if (!page || !page->mpNextPage || !page->mpCPortalWnd)
        return;
    CPageHandler* next = page->mpNextPage;
    page->mpNextPage = nullptr;
    next->mpCPortalWnd = page->mpCPortalWnd;
    page->mpCPortalWnd->mpCurrentPage = next;
    // The old page may still be running (the navigation started inside it).
    WDDeleteWhenIdle(page);
}

void CPortalData::navigateToPage(const QString& name, CPortalWnd* window)
{
    if (name.isEmpty() || !window)
        return;
    // The navigation reaches the current page at once, which may hand over
    // while the page code that called this is still running.
    WDCallScope scope;
    const QString path = QDir::toNativeSeparators(resourceFolder + QStringLiteral("/Webdepot/") + name);
    const QString parameter = internalData ? internalData->getPageParameter() : QString();
    const QString query = QStringLiteral("?p=") + QDir::toNativeSeparators(parameter);
    if (fileExists(path)) {
        // The path as a file URL of its own: a folder name with "#", "?" or
        // "%41" in it stays part of the path. The query follows as given.
        const QString url = QUrl::fromLocalFile(QDir::fromNativeSeparators(path)).toString(QUrl::FullyEncoded);
        if (window->browserWidget())
            window->browserWidget()->navigate(url + query);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("QObject", kWizardCaption, "IDS_CAPTION"),
                    QCoreApplication::translate("QObject", "File not found:", "IDS_FILENOTFOUND") + path,
                    QMessageBox::Ok, window);
    box.exec();
}
