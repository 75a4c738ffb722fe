// SPDX-License-Identifier: MIT
// The README's pictures of the window (docs/*.png), rendered from the real window in the
// program's own look, through the real job handlers and the real cut, so that they show what
// the program shows:
//   docs_screenshots write FOLDER SOURCE_MP3  writes the pictures into FOLDER
//   docs_screenshots check FOLDER SOURCE_MP3  compares FOLDER's pictures with the window as it
//                                             renders now: exit 1 naming each that differs
// Each picture records the Qt version that drew it (major and minor), and is compared only
// under that version: Qt 6.4 and 6.8 draw the message boxes' icons differently. A check that
// compared nothing for that reason says so and exits with 77, which ctest takes for a skip.
// Each picture is one state of a job, reached by clicking the window's buttons. Only what a
// picture cannot show is scripted: the file dialog accepts the file named (its proposal, for
// the output), the preview reports the positions named at once, in silence, and is heard
// playing the frames named when the mark keys ask for one. The files show in a fixed folder,
// whose files live in a temporary one.
//
// Rendering is made the same on every machine: Qt's offscreen platform at 96 dots per inch,
// and a fontconfig that knows the one font of the WenQuanYi Micro Hei package (which the
// program asks for first) and no setting of the user's.

#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "window/qt_main_window.h"
#include "window/qt_platform.h"
#include "window/std_work_thread.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "engine/position_map.h"
#include "engine/preview_player.h"
#include "engine/feedback_target.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVersionNumber>

#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString fontFolder = QStringLiteral("/usr/share/fonts/truetype/wqy");
const QString fontFamily = QStringLiteral("WenQuanYi Micro Hei");
// The folder the pictures show the files in.
const std::string shownFolder = "/home/user/音乐/";

// Serves the files of the shown folder from a real one; any other path as it is.
class StagedFiles : public FileAccess {
public:
    explicit StagedFiles(std::string realFolder) : realFolder(std::move(realFolder)) {}

    OpenedSource openSource(const std::string& path) override { return files.openSource(real(path)); }
    std::error_code replaceFile(const std::string& path, SourceFile& source, std::span<const OutputPiece> pieces,
                                const WriteProgress& progress) override
    {
        return files.replaceFile(real(path), source, pieces, progress);
    }

private:
    std::string real(const std::string& path) const
    {
        return path.starts_with(shownFolder) ? realFolder + "/" + path.substr(shownFolder.size()) : path;
    }

    std::string realFolder;
    PosixFileAccess files;
};

// A preview that plays nothing and reports only the positions the script names, and is heard
// at the frame it names; it maps a source it prepares at once, as the real one does, so that
// the window knows its times and frames and the song's loudness is measured.
class ScriptedPlayer : public PreviewPlayer {
public:
    ScriptedPlayer(FileAccess& files, PositionMaps& maps) : files(files), maps(maps) {}

    void play(const std::string&, const SongPlace&, std::shared_ptr<FeedbackTarget> to,
              std::optional<LoopedStretch>) override
    {
        target = to;
    }
    void endLoop() override {}
    void setSpeed(double) override {}
    void prepare(const std::string& path, std::shared_ptr<FeedbackTarget> to) override
    {
        const OpenedSource source = files.openSource(path);
        if (source.file && maps.mapOf(*source.file))
            to->mapped();
    }
    void pause() override { target.reset(); }
    void stop() override { target.reset(); }
    void stopWithoutWaiting() override { stop(); }
    std::optional<std::uint64_t> heardFrame() const override { return heard; }

    // Reports `position` from the playback running, and lets the window handle it.
    void reach(std::int32_t position)
    {
        if (target)
            target->post(position);
        QCoreApplication::processEvents();
    }

    std::optional<std::uint64_t> heard;

private:
    FileAccess& files;
    PositionMaps& maps;
    std::shared_ptr<FeedbackTarget> target;
};

// The real window, whose file dialog accepts what the script names: a path in the shown
// folder, or the dialog's own proposal.
class ScriptedWindow : public QtMainWindow {
public:
    std::deque<std::optional<std::string>> answers; // nullopt: accept the proposal

    std::optional<std::string> chooseFile(FileDialogKind, std::span<const FileType>,
                                          const std::optional<std::string>& proposed) override
    {
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer ? shownFolder + *answer : proposed;
    }
};

// One job through the real window and handlers, with the song staged as song.mp3.
class Job {
public:
    explicit Job(const std::string& stagedFolder) : files(stagedFolder)
    {
        window.connect(handlers);
        window.raiseCreatedAndShow();
        QCoreApplication::processEvents();
    }
    ~Job() { window.window()->close(); }

    void click(ControlId button) { static_cast<QAbstractButton*>(window.widget(button))->click(); }

    // Chooses the song and waits until its loudness is measured.
    void chooseSource()
    {
        window.answers.push_back("song.mp3");
        click(ControlId::sourceBrowseButton);
        while (state.loudness.levels.empty() || state.loudness.levels.size() < state.loudness.frameCount)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    void chooseProposedOutput()
    {
        window.answers.push_back(std::nullopt);
        click(ControlId::outputBrowseButton);
    }
    // Plays, takes the start mark at `start` and the end mark at `end`, which starts the loop,
    // and lets the loop play on to `position`.
    void markAndLoop(std::int32_t start, std::int32_t end, std::int32_t position)
    {
        click(ControlId::playButton);
        player.reach(start);
        click(ControlId::startMarkButton);
        player.reach(end);
        click(ControlId::endMarkButton);
        player.reach(position);
    }

    // Plays, takes the start mark at `start`, then the end mark with ] while `heard` is heard,
    // and moves it by `steps` frames with , or .; the loop then plays on to `position`.
    void markToFramesAndLoop(std::int32_t start, std::uint64_t heard, std::int32_t steps, std::int32_t position)
    {
        click(ControlId::playButton);
        player.reach(start);
        click(ControlId::startMarkButton);
        player.heard = heard;
        handlers.markKeyPressed(Mark::end);
        for (std::int32_t step = 0; step != steps; step += steps < 0 ? -1 : 1)
            handlers.currentMarkStepped(steps < 0 ? -1 : 1, MarkStep::frame);
        player.reach(position);
    }

    QImage picture() const { return window.window()->grab().toImage(); }

    JobState state;
    ScriptedWindow window;
    StagedFiles files;
    PositionMaps maps;
    ScriptedPlayer player{files, maps};
    StdWorkThread cutThread; // joined before the window and the files go
    StdWorkThread loudnessThread;
    JobHandlers handlers{{state, window, player, files, maps, cutThread, loudnessThread, makeMpg123Decoder}};
};

// The window under the box it shows: the box centred on it, as both are on the screen, and
// outlined, since offscreen windows have no frame.
QImage withBox(const QImage& window, const QImage& box)
{
    QImage shown = window;
    QPainter painter(&shown);
    const QRect place(QPoint((window.width() - box.width()) / 2, (window.height() - box.height()) / 2), box.size());
    painter.drawImage(place, box);
    painter.setPen(QColor(64, 64, 64));
    painter.drawRect(place.adjusted(-1, -1, 0, 0));
    return shown;
}

// Clicks the cut button, which writes on a thread of its own, and gives the window with the box
// that tells the outcome once it shows, which it then closes.
QImage cutAndPictureOutcome(Job& job)
{
    QImage shown;
    std::function<void()> pictureBox = [&] {
        // The box is pictured once it has the focus, which draws its button's focus frame.
        auto* box = QApplication::activeModalWidget();
        if (!box || !box->isAncestorOf(QApplication::focusWidget())) {
            QTimer::singleShot(10, pictureBox);
            return;
        }
        shown = withBox(job.picture(), box->grab().toImage());
        box->close();
    };
    QTimer::singleShot(0, pictureBox);
    job.click(ControlId::cutButton);
    while (shown.isNull())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return shown;
}

struct Picture {
    QString name;
    std::function<QImage(Job&)> render;
};

// The states the README shows, each from a new job.
const std::vector<Picture>& pictures()
{
    static const std::vector<Picture> all = {
        {QStringLiteral("screenshot.png"),
         [](Job& job) {
             job.chooseSource();
             job.markAndLoop(31, 36, 32);
             return job.picture();
         }},
        {QStringLiteral("job-source-chosen.png"),
         [](Job& job) {
             job.chooseSource();
             job.chooseProposedOutput();
             return job.picture();
         }},
        {QStringLiteral("job-loop-playing.png"),
         [](Job& job) {
             job.chooseSource();
             job.chooseProposedOutput();
             job.markAndLoop(25, 40, 31);
             return job.picture();
         }},
        {QStringLiteral("job-marks-moved.png"),
         [](Job& job) {
             job.chooseSource();
             job.chooseProposedOutput();
             // 25 % is frame 72 of 290; frame 120 lies at 3.13 s, frame 118 at 3.08 s.
             job.markToFramesAndLoop(25, 120, -2, 31);
             return job.picture();
         }},
        {QStringLiteral("job-cut-done.png"),
         [](Job& job) {
             job.chooseSource();
             job.chooseProposedOutput();
             job.markAndLoop(25, 40, 31);
             return cutAndPictureOutcome(job);
         }},
    };
    return all;
}

// Offscreen, at a fixed resolution, with the one font known; before the application exists.
bool fixRendering(const QTemporaryDir& scratch)
{
    if (!QFileInfo(fontFolder).isDir()) {
        std::cerr << "docs_screenshots: " << fontFolder.toStdString()
                  << " is missing: install the package fonts-wqy-microhei\n";
        return false;
    }
    const QString config = scratch.filePath(QStringLiteral("fonts.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        std::cerr << "docs_screenshots: cannot write " << config.toStdString() << '\n';
        return false;
    }
    file.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                              "<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
                   .arg(fontFolder, scratch.filePath(QStringLiteral("font-cache")))
                   .toUtf8());
    file.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(config));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_STYLE_OVERRIDE");
    return true;
}

// The Qt version that draws the window, as the pictures record it: "Qt 6.4".
QString drawingQt()
{
    const QVersionNumber running = QVersionNumber::fromString(QString::fromLatin1(qVersion()));
    return QStringLiteral("Qt %1.%2").arg(running.majorVersion()).arg(running.minorVersion());
}

const QString drawnByKey = QStringLiteral("Drawn by");

// How many pixels of `now` differ from the picture in `file`; every one when the sizes differ
// or the file cannot be read.
qsizetype differingPixels(const QString& file, const QImage& now)
{
    const QImage kept = QImage(file).convertToFormat(QImage::Format_RGB32);
    const QImage current = now.convertToFormat(QImage::Format_RGB32);
    if (kept.size() != current.size())
        return qsizetype(current.width()) * current.height();
    qsizetype differing = 0;
    for (int y = 0; y < current.height(); ++y)
        for (int x = 0; x < current.width(); ++x)
            differing += kept.pixel(x, y) != current.pixel(x, y);
    return differing;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList usage{QStringLiteral("write"), QStringLiteral("check")};
    if (argc != 4 || !usage.contains(QString::fromUtf8(argv[1]))) {
        std::cerr << "usage: docs_screenshots write|check FOLDER SOURCE_MP3\n";
        return 2;
    }
    const bool writing = QString::fromUtf8(argv[1]) == QStringLiteral("write");
    const QDir folder(QFile::decodeName(argv[2]));
    const QString song = QFile::decodeName(argv[3]);

    const QTemporaryDir scratch;
    if (!scratch.isValid() || !fixRendering(scratch))
        return 1;
    QStandardPaths::setTestModeEnabled(true); // no settings of the user's read or written
    QApplication application(argc, argv);
    nameApplication();
    applyApplicationLook();
    if (QFontInfo(QApplication::font()).family() != fontFamily) {
        std::cerr << "docs_screenshots: the window's font is not " << fontFamily.toStdString() << '\n';
        return 1;
    }

    int failures = 0;
    int notCompared = 0;
    for (const Picture& picture : pictures()) {
        const QTemporaryDir staged;
        if (!QFile::copy(song, QDir(staged.path()).filePath(QStringLiteral("song.mp3")))) {
            std::cerr << "docs_screenshots: cannot copy " << song.toStdString() << '\n';
            return 1;
        }
        Job job(QFile::encodeName(staged.path()).toStdString());
        QImage image = picture.render(job);
        image.setText(drawnByKey, drawingQt());
        const QString file = folder.filePath(picture.name);
        const QString keptDrawnBy = writing ? drawingQt() : QImage(file).text(drawnByKey);
        if (writing && !image.save(file, "PNG")) {
            std::cerr << "docs_screenshots: cannot write " << file.toStdString() << '\n';
            ++failures;
        } else if (!keptDrawnBy.isEmpty() && keptDrawnBy != drawingQt()) {
            std::cerr << file.toStdString() << ": drawn by " << keptDrawnBy.toStdString() << ", not compared under "
                      << drawingQt().toStdString() << ", which draws the message boxes' icons otherwise\n";
            ++notCompared;
        } else if (const qsizetype differing = writing ? 0 : differingPixels(file, image); differing != 0) {
            std::cerr << file.toStdString() << ": " << differing << " pixels differ from the window as it is now; "
                      << "make the pictures again: cmake --build BUILD_FOLDER --target screenshots\n";
            ++failures;
        }
    }
    constexpr int skipped = 77;
    return failures != 0 ? 1 : notCompared != 0 ? skipped : 0;
}
