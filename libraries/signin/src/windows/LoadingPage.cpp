#include "LoadingPage.h"

#include <QImage>

static void InitMiravaneResources()
{
    // The resources live in a static library; make sure they are registered.
    Q_INIT_RESOURCE(Miravane);
}

LoadingPage::LoadingPage() : QLabel(nullptr)
{
    InitMiravaneResources();
    for (int i = 1; i <= 12; ++i) {
        const QImage image(QStringLiteral(":/Images/s%1.png").arg(i, 2, 10, QLatin1Char('0')));
        mFrames.append(QPixmap::fromImage(image));
    }
}

void LoadingPage::start()
{
    connect(&mFrameTimer, &QTimer::timeout, this, &LoadingPage::updateImage, Qt::UniqueConnection);
    mFrameTimer.start(100);
    show();
}

void LoadingPage::stop()
{
    mFrameTimer.stop();
}

void LoadingPage::updateImage()
{
    if (mFrameIndex >= mFrames.size()) mFrameIndex = 0;
    if (mFrames.isEmpty()) return;
    setPixmap(mFrames.at(mFrameIndex));
    ++mFrameIndex;
}
