/*
 * Wraps the editing component's widget and turns its notification signals into the optional
 * std::function events. Each constructor registers its control in a process-wide set and, once per
 * process, installs an accessibility factory and an activation observer. While no assistive
 * technology is active, the factory gives registered controls a plain editable-text interface.
 * When accessibility turns on, the observer discards those plain interfaces, so the next query
 * builds the component's own. Each event is raised through a copy of its handler. The Send helpers
 * are the one path for messages, casting arguments to the types the component's call takes.
 */
#include "DScintillaCustom.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <set>

namespace cv {

namespace {

// Function-local static, so the set is built on first use, before any constructor inserts into it.
std::set<const QObject*>& LiveEditors() {
    static std::set<const QObject*> editors;
    return editors;
}

QAccessibleInterface* PlainWhileInactive(const QString& className, QObject* object) {
    // Answers only for registered controls and only while accessibility is inactive; returning
    // nullptr passes the query on to the next factory.
    if (QAccessible::isActive() || className != QLatin1String("QsciScintillaBase") ||
        !LiveEditors().count(object))
        return nullptr; // the component's own factory answers
    // This interface has no text interface, so the component's per-update character count is never
    // requested; the observer below tells these interfaces apart by that lack.
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

// Drops the plain interfaces when accessibility comes on, so the next query builds the
// component's.
class TAccessibilityObserver final : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        if (!active)
            return;
        for (const QObject* editor : LiveEditors()) {
            QAccessibleInterface* iface =
                QAccessible::queryAccessibleInterface(const_cast<QObject*>(editor));
            // A missing text interface marks one of PlainWhileInactive's interfaces; deleting it
            // by its id drops it from Qt's cache, so the next query, now with accessibility
            // active, is answered by the component's factory.
            if (iface && !iface->textInterface())
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        }
    }
};

void InstallAccessibilityGuard() {
    // After the component's factory (installed by its constructor), so ours is asked first.
    static const bool installed = [] {
        QAccessible::installFactory(PlainWhileInactive);
        QAccessible::installActivationObserver(
            new TAccessibilityObserver); // lives as long as the process
        return true;
    }();
    (void)installed;
}

// Calls a handler through a copy, so the handler may replace itself while it runs.
template <typename F, typename... A> void Raise(const F& handler, A&&... args) {
    if (handler) {
        // The copy keeps the callable alive if the handler assigns to or clears the member it was
        // called through.
        F copy = handler;
        copy(std::forward<A>(args)...);
    }
}
} // namespace

TDScintillaCustom::TDScintillaCustom(QWidget* Parent) : QsciScintillaBase(Parent) {
    LiveEditors().insert(this);
    InstallAccessibilityGuard();
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this,
            [this](int position) { Raise(OnStyleNeeded, position); });
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this,
            [this](int updated) { Raise(OnUpdateUI, updated); });
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int modificationType, const char*, int length, int linesAdded, int,
                   int, int, int, int) {
                // Only position, type, length and lines added are passed on; the text pointer and
                // the remaining arguments are dropped.
                Raise(OnModified, TSciModification{position, modificationType, length, linesAdded});
            });
    connect(this, &QsciScintillaBase::SCN_SAVEPOINTREACHED, this,
            [this] { Raise(OnSavePointReached); });
    connect(this, &QsciScintillaBase::SCEN_CHANGE, this, [this] { Raise(OnChange); });
    connect(this, &QsciScintillaBase::SCN_CHARADDED, this,
            [this](int character) { Raise(OnCharAdded, character); });
    connect(this, &QsciScintillaBase::SCN_ZOOM, this, [this] { Raise(OnZoom); });
    connect(this, qOverload<const char*, int, int, int>(&QsciScintillaBase::SCN_AUTOCSELECTION),
            this, [this](const char* entry, int position, int, int) {
                // A null entry becomes an empty string, because a std::string cannot be built from
                // a null pointer.
                Raise(OnAutoCSelection, std::string(entry ? entry : ""), position);
            });
}

TDScintillaCustom::~TDScintillaCustom() {
    // Erased so that a later object at the same address is not taken for a live editor by the
    // factory or the observer.
    LiveEditors().erase(this);
}

intptr_t TDScintillaCustom::Send(unsigned Message, uintptr_t WParam, intptr_t LParam) const {
    return SendScintilla(Message, static_cast<unsigned long>(WParam), static_cast<long>(LParam));
}

intptr_t TDScintillaCustom::SendPointer(unsigned Message, uintptr_t WParam,
                                        const void* LParam) const {
    return SendScintilla(Message, static_cast<unsigned long>(WParam), const_cast<void*>(LParam));
}

void* TDScintillaCustom::SendForPointer(unsigned Message) const {
    return SendScintillaPtrResult(Message);
}

} // namespace cv
