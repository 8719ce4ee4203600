#pragma once

// A short motion-JPEG film of 320 x 240 made by GStreamer, to play into a web cam's video sink.

#include "platform/capture/videosource.h"

#include <QDir>
#include <QMediaPlayer>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <QVideoSink>

#include <functional>
#include <memory>

namespace kv::test {

// The film's path in folder, or empty when gst-launch-1.0 could not make it.
inline QString makeTestFilm(const QString& folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("film.avi"));
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"),
              {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=300"), QStringLiteral("!"),
               QStringLiteral("video/x-raw,width=320,height=240,framerate=15/1"), QStringLiteral("!"),
               QStringLiteral("jpegenc"), QStringLiteral("!"), QStringLiteral("avimux"), QStringLiteral("!"),
               QStringLiteral("filesink"), QStringLiteral("location=") + file});
    if (!gst.waitForFinished(60000) || gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0)
        return {};
    return QFile::exists(file) ? file : QString();
}

// A web cam start that plays film into the source's video sink through player.
inline std::function<bool(kv::capture::VideoSource&)> playFilm(std::unique_ptr<QMediaPlayer>& player, const QString& film)
{
    return [&player, film](kv::capture::VideoSource& source) {
        player = std::make_unique<QMediaPlayer>();
        player->setVideoOutput(source.videoSink());
        player->setSource(QUrl::fromLocalFile(film));
        player->play();
        return true;
    };
}

} // namespace kv::test
