/*
 * Builds the update window's widgets and applies the updater's text lines to them. Handle parses
 * each line: "version" sets the total and switches the bar from busy to a real range, "done"
 * updates progress through ShowBytes, and "installing" returns the bar to busy and disables
 * Cancel. The Cancel button and closing the window both go through Cancel, which runs the callback
 * at most once.
 */
#include "programs/voup/qt/update_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <sstream>

namespace voup {

namespace {

// The bar counts in kilobytes: an int cannot hold every byte count.
constexpr uint64_t kBarUnit = 1024;

}  // namespace

// Below 1 MiB it shows whole kilobytes, otherwise megabytes to one decimal: 2048 bytes gives "2
// kB", and 1572864 gives "1.5 MB".
QString ByteText(uint64_t bytes) {
    if (bytes < 1024 * 1024)
        return QString::number(static_cast<double>(bytes) / 1024, 'f', 0) + " kB";
    return QString::number(static_cast<double>(bytes) / (1024 * 1024), 'f', 1) + " MB";
}

UpdateWindow::UpdateWindow(std::function<void()> cancel)
    : m_onCancel(std::move(cancel)),
      m_title(new QLabel(QStringLiteral("Updating Fernhollow Video Compressor"), this)),
      m_status(new QLabel(QStringLiteral("Connecting…"), this)),
      m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Fernhollow Video Compressor update"));
    // A range of 0 to 0 shows a busy bar until a "version" line gives the size.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_bar);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    connect(m_cancel, &QPushButton::clicked, this, [this] { Cancel(); });
}

void UpdateWindow::Handle(const std::string& line) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "version") {
        std::string version;
        uint64_t size = 0;
        // A line missing its version or size, or whose size is not a number, changes nothing.
        if (!(words >> version >> size)) return;
        m_size = size;
        m_title->setText(
            QStringLiteral("Downloading version %1").arg(QString::fromStdString(version)));
        // Counts in kilobytes, at least 1, so an empty package still gets a real range; a 10 MiB
        // package gives a maximum of 10240.
        m_bar->setRange(0, static_cast<int>(std::max<uint64_t>(m_size / kBarUnit, 1)));
        ShowBytes(0);
    } else if (word == "done") {
        uint64_t done = 0;
        if (words >> done) ShowBytes(done);
    } else if (word == "installing") {
        m_bar->setRange(0, 0);
        m_status->setText(QStringLiteral("Installing…"));
        m_cancel->setEnabled(false);
    }
}

void UpdateWindow::ShowBytes(uint64_t done) {
    // After a cancel, progress lines no longer overwrite "Cancelling…".
    if (m_cancelled) return;
    // Clamped to the total, so neither the bar nor the text ever shows more than the size.
    done = std::min(done, m_size);
    m_bar->setValue(static_cast<int>(done / kBarUnit));
    m_status->setText(QStringLiteral("%1 of %2").arg(ByteText(done), ByteText(m_size)));
}

void UpdateWindow::Cancel() {
    // Cancel is disabled while installing, so closing the window then is ignored and the window
    // stays.
    if (m_cancelled || !m_cancel->isEnabled()) return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
    m_status->setText(QStringLiteral("Cancelling…"));
    m_onCancel();
}

void UpdateWindow::closeEvent(QCloseEvent* event) {
    // The updater closes the window when it is done; the user's close is a
    // cancel.
    event->ignore();
    Cancel();
}

}  // namespace voup
