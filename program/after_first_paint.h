#pragma once

// Work that must not delay the main window's first picture: run once, on the
// UI thread, as soon as the first paint of a top-level window has been
// delivered (the frame is on its way to the screen), through the event loop.
// Nothing runs when the object goes first.
//
//   const AfterFirstPaint later([&] { StartWhatCanWait(); });
//   app.Run(main);

#include <functional>
#include <memory>

class QObject;

class AfterFirstPaint {
public:
    explicit AfterFirstPaint(std::function<void()> work);
    ~AfterFirstPaint();
    AfterFirstPaint(const AfterFirstPaint&) = delete;
    AfterFirstPaint& operator=(const AfterFirstPaint&) = delete;

private:
    std::unique_ptr<QObject> m_watch;
};
