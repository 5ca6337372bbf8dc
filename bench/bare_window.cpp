// The yardstick of the start-up benchmark: a bare Qt window of the program's size that says when
// its first frame is drawn, then idles. Run through scripts/bench.

#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {

class BareWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_painted)
            return;
        m_painted = true;
        std::fprintf(stderr, "bare window: first frame\n");
        std::fflush(stderr);
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return application.exec();
}
