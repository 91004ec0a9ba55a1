#pragma once

// The updater's window: which version comes, how much of it has arrived,
// and Cancel. It knows nothing of the update itself: it is told lines on a
// stream and answers "cancel" on another (see ../progress_window.h).

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

namespace voup {

class UpdateWindow : public QWidget {
public:
    // `cancel` is called once, when the user cancels (the button or closing
    // the window).
    explicit UpdateWindow(std::function<void()> cancel);

    // One line from the updater, without its newline; others are ignored.
    void Handle(const std::string& line);

    QPushButton* CancelButton() const { return m_cancel; }
    QString Status() const { return m_status->text(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Cancel();
    void ShowBytes(uint64_t done);

    std::function<void()> m_onCancel;
    QLabel* m_title;
    QLabel* m_status;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    uint64_t m_size = 0;
    bool m_cancelled = false;
};

// "1.5 MB"-style text of a byte count.
QString ByteText(uint64_t bytes);

}  // namespace voup
