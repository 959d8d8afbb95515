#pragma once
// Small builders shared by the window's sections, so every label, picture and link looks the
// same wherever it stands.
#include <QCommandLinkButton>
#include <QFrame>
#include <QLabel>
#include <functional>

namespace cv::ui {

// Receives the key of a clicked link.
using TLinkHandler = std::function<void(const QString& key)>;

// A label of plain text: what it shows may come from outside the program (the feed, files,
// process names, the registry, events), and must never be read as markup. Links are
// LinkLabel's.
QLabel* Text(const QString& name, const QString& text, QWidget* parent, bool bold = false,
             int pixelSize = 0);
// Text with CR LF (or a lone CR) line ends as Qt breaks lines: at line feeds.
QString Lines(const std::string& text);
// A tool tip that shows its text literally, line breaks kept (tool tips read markup too).
QString PlainTip(const QString& text);
QLabel* Picture(const QString& name, const QPixmap& pixmap, QWidget* parent);
QFrame* Rule(QWidget* parent);
// Colours set through the palette rather than a style sheet: a style sheet on the window
// re-polishes every widget under it, which was a fifth of the time to the first frame.
// The colour holds in every state (active, inactive and disabled).
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);
void SetTextColour(QWidget* widget, const QColor& colour);
// A background of its own (children show it unless they paint theirs).
void SetBackground(QWidget* widget, const QColor& colour);
// The window's command links: dark blue, grey while disabled (on Windows by a style sheet of
// their own, as its style ignores their palette).
void SetLinkButtonColours(QCommandLinkButton* button);
QString LinkHtml(const QString& key, const QString& text);
QLabel* LinkLabel(const QString& name, const QString& key, const QString& caption, QWidget* parent,
                  const TLinkHandler& onLink);
QCommandLinkButton* CommandButton(const QString& name, const QString& caption, const QIcon& icon,
                                  QWidget* parent);

} // namespace cv::ui
