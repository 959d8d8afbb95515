#pragma once
// How wide the window's client area is as it expands, collapses and comes back from being
// maximised, without a window. Collapsed, it is the left column and the strip; expanded, it
// takes the width it had when it was last collapsed in the normal state (never less than 750),
// or the screen's width while maximised.
namespace cv {

class TWindowWidths {
public:
    static constexpr int MinimumExpandedWidth = 750;

    // The first show starts from 750, not maximised.
    void FirstShow();
    // The stored layout's width, less the window's frame.
    void SetEnlargedWidth(int clientWidth) { FEnlargedWidth = clientWidth; }
    int EnlargedWidth() const { return FEnlargedWidth; }
    bool WasMaximized() const { return FMaximized; }

    // Collapsing from `clientWidth`: the client width to take (the minimum). The width is
    // remembered unless the window is maximised.
    int Collapse(int clientWidth, bool maximized, int minimumWidth);
    // Expanding: the client width to take.
    int Expand(bool maximized, int screenWidth) const;

    // The window was maximised.
    void Maximized() { FMaximized = true; }
    // The window came back to the normal state. When it had been maximised and is expanded and
    // narrower than the remembered width: the client width to widen to; otherwise 0.
    int Restored(bool expanded, int clientWidth);

private:
    int FEnlargedWidth = MinimumExpandedWidth;
    bool FMaximized = false;
};

} // namespace cv
