#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <memory>

class QCamera;
class QVideoSink;

namespace kv::capture {

// A video input's frames as pictures: the camera into a video sink, the latest frame kept. Anything that
// plays into the same sink (a media player on a file) is taken the same way.
class VideoSource : public QObject
{
    Q_OBJECT
public:
    explicit VideoSource(QObject* parent = nullptr);
    ~VideoSource() override;

    // Opens video input index (instance among inputs of the same name) in the format nearest to desired
    // (0 x 0: the input's own); false when there is no such input.
    bool start(int index, int instance, QSize desired);
    void stop();
    bool isActive() const;
    // The camera's name while one runs.
    QString description() const;
    QImage lastFrame() const;
    QVideoSink* videoSink() const;
    // The running camera for its settings; null when none runs.
    QCamera* camera() const;

signals:
    void frameReady(const QImage& frame);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kv::capture
