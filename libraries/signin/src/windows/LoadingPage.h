// The loading animation of the sign-in window: twelve frames, ten a second.
#pragma once

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QTimer>

class LoadingPage : public QLabel
{
    Q_OBJECT
public:
    LoadingPage();

    void start();
    void stop();

    int frameIndex() const { return mFrameIndex; }
    int frameCount() const { return mFrames.size(); }
    bool isRunning() const { return mFrameTimer.isActive(); }

private slots:
    void updateImage();

private:
    QTimer mFrameTimer;
    int mFrameIndex = 0;
    QList<QPixmap> mFrames;
};
