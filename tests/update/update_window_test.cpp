// The updater's window on the offscreen platform: what it shows of the
// download, and Cancel through a real click and through closing it.

#include "programs/voup/qt/update_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

namespace {

class UpdateWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "update_window_test";
        static char* argv[] = {name, nullptr};
        s_app = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { s_app.reset(); }

    void Show() {
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    int m_cancels = 0;
    voup::UpdateWindow m_window{[this] { ++m_cancels; }};
    static inline std::unique_ptr<QApplication> s_app;
};

TEST_F(UpdateWindowTest, ShowsTheBytesDoneOfTheSignedSize) {
    Show();
    m_window.Handle("version 268 8808038");
    EXPECT_EQ(m_window.Status(), "0 kB of 8.4 MB");
    m_window.Handle("done 4404019");
    EXPECT_EQ(m_window.Status(), "4.2 MB of 8.4 MB");
    // A count past the size, or a garbled line, shows nothing wrong.
    m_window.Handle("done 99999999999");
    EXPECT_EQ(m_window.Status(), "8.4 MB of 8.4 MB");
    m_window.Handle("done lots");
    m_window.Handle("version");
    EXPECT_EQ(m_window.Status(), "8.4 MB of 8.4 MB");
}

TEST_F(UpdateWindowTest, CancelIsSentOnceByClickOrClose) {
    Show();
    m_window.Handle("version 268 1000000");
    QTest::mouseClick(m_window.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(m_cancels, 1);
    QTest::mouseClick(m_window.CancelButton(), Qt::LeftButton);
    m_window.close();
    EXPECT_EQ(m_cancels, 1);
    // The updater closes the window, not the user.
    EXPECT_TRUE(m_window.isVisible());
}

TEST_F(UpdateWindowTest, ClosingIsACancelAndInstallingCannotBeCancelled) {
    Show();
    m_window.Handle("version 268 1000000");
    m_window.close();
    EXPECT_EQ(m_cancels, 1);

    voup::UpdateWindow installing([this] { ++m_cancels; });
    installing.show();
    installing.Handle("version 268 1000000");
    installing.Handle("installing");
    QTest::mouseClick(installing.CancelButton(), Qt::LeftButton);
    installing.close();
    EXPECT_EQ(m_cancels, 1);
}

}  // namespace
