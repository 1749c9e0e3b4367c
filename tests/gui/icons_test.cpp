// The icons compiled into the program: every name the windows ask for is there, and each one
// draws. A damaged or truncated SVG renders nothing, so it fails here rather than as an empty
// toolbar button.
#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QStringList>
#include <QtTest>

#include "gui/qt_ui.h"

namespace {

const QStringList kIconNames = {
    // toolbar
    "backup", "restore", "delete", "lock", "rescue", "options", "help", "exit", "select",
    // backup list items and its header
    "system", "custom", "both", "locked", "lock-system", "lock-custom", "blank", "arrow-up",
    "arrow-down",
    // program
    "app", "logo",
    // group editor
    "folder", "folder-up", "file", "files", "file-missing", "drive-fixed", "drive-removable",
    "drive-cdrom", "drive-remote", "drive-ramdisk", "computer", "archive"};

int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++count;
    return count;
}

}  // namespace

class IconsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<tess::gui::QtUi> ui_;

private slots:
    // The program's own way in: its Ui registers the icons.
    void initTestCase() { ui_ = std::make_unique<tess::gui::QtUi>(); }

    void everyIconDrawsAtEachSize() {
        for (const QString& name : kIconNames) {
            const QString path = ":/icons/" + name + ".svg";
            QVERIFY2(QFile::exists(path), qPrintable(path + " is not compiled in"));
            for (int size : {16, 24, 32, 48}) {
                QImageReader reader(path);
                reader.setScaledSize(QSize(size, size));
                const QImage image = reader.read();
                QVERIFY2(!image.isNull(), qPrintable(path + ": " + reader.errorString()));
                QCOMPARE(image.size(), QSize(size, size));
                const int drawn = opaquePixels(image);
                if (name == "blank")
                    QVERIFY2(drawn == 0, "the blank list icon must stay empty");
                else
                    QVERIFY2(drawn >= size * size / 16,
                             qPrintable(QString("%1 at %2 px draws only %3 pixels")
                                            .arg(name).arg(size).arg(drawn)));
            }
            const QIcon icon(path);
            QVERIFY2(!icon.isNull() && !icon.pixmap(16, 16).isNull(),
                     qPrintable(path + " does not make an icon"));
        }
    }

    // An icon added to the folder but not to the list above has no user and no check.
    void noUnlistedIcons() {
        QSet<QString> listed(kIconNames.begin(), kIconNames.end());
        QDirIterator it(":/icons");
        while (it.hasNext()) {
            it.next();
            QVERIFY2(it.fileName().endsWith(".svg"), qPrintable(it.fileName()));
            QVERIFY2(listed.contains(it.fileName().chopped(4)),
                     qPrintable(it.fileName() + " is compiled in but not checked"));
        }
    }

    void brokenSvgIsRefused() {
        QTemporaryFile file(QDir::tempPath() + "/XXXXXX.svg");
        QVERIFY(file.open());
        file.write("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'><path d='M1 1h30");
        file.close();
        QImageReader reader(file.fileName());
        QVERIFY(reader.read().isNull());
    }
};

QTEST_MAIN(IconsTest)
#include "icons_test.moc"
