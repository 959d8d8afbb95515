#pragma once
// The window's pictures, drawn for this program and kept in the resource file.
#include <QIcon>
#include <QPixmap>

#include <memory>

namespace cv::images {

QPixmap Tree(int index);   // ImageList1: 0..14
QPixmap Status(int index); // StatusImages: 0 start, 1 stop, 2 force
QIcon StatusIcon(int index);
QIcon ButtonIcon(int index); // the command-link buttons' larger pictures
QPixmap UpDown(int index);   // UpDownImages: 0 hot closed, 1 closed, 2 hot open, 3 open
QPixmap Back();
QPixmap Warning();
QPixmap Information();
QPixmap Error();
QPixmap Help();
QPixmap Certificate();
// ImageList2: the selected web server certificate: 0 valid, 1 none selected, 2 not valid;
// 3 valid but ending soon (the warning look).
QPixmap CertificateState(int index);
QIcon Close();
QIcon Application();
// Makes the window's font available where the system lacks it (Windows under Wine).
void LoadWindowFonts();

// Decodes the pictures of the first frame on a thread of its own while the window is being
// built, so that building it finds them ready instead of decoding each (and, before the first,
// loading every image format plug-in) in turn. The pictures are taken from it while it lives;
// made once by the program's entry, right after the application object (which knows where the
// plug-ins are).
class TStartupPictures {
public:
    TStartupPictures();
    ~TStartupPictures(); // waits for the thread
    TStartupPictures(const TStartupPictures&) = delete;
    TStartupPictures& operator=(const TStartupPictures&) = delete;

    struct TState;

private:
    std::unique_ptr<TState> FState;
};

} // namespace cv::images
