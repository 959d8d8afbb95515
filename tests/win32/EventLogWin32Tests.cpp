// The event log on this Windows, and the listener's deliveries on it. Wine implements neither
// EvtSubscribe (it fails) nor EvtOpenPublisherMetadata (a stub that ends the program): there the
// subscription fails and the listener stays silent, which is the path a failed subscription
// takes on Windows too. So that the listener's Windows build still runs its deliveries, the
// delivery routine is driven directly with event XML as EvtRender gives it, through the event
// log port, from threads of their own, into a window's message queue.
#include "core/Text.h"
#include "eventlog/WinEvtListenerCustom.h"
#include "platform/win32/Win32EventLog.h"
#include "platform/win32/Win32Text.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Win32TestSupport.h"

using namespace cv;

namespace {

bool RunningUnderWine() {
    return win32::LookupProc<const char* (*)()>(L"ntdll.dll", "wine_get_version") != nullptr;
}

TEST(EventLogWin32, TheApplicationChannelSubscribesOnWindowsAndFailsUnderWine) {
    TWin32EventLog log;
    std::atomic<int> calls{0};
    auto subscription =
        log.Subscribe("Application", "*", EVT_SUBSCRIBE_TO_FUTURE_EVENTS,
                      [&](TEvtSubscribeAction, IEventRecord*, uint32_t) { ++calls; });
    if (RunningUnderWine()) {
        EXPECT_FALSE(subscription) << "Wine now implements EvtSubscribe: extend these tests";
        EXPECT_EQ(calls.load(), 0);
    } else {
        EXPECT_TRUE(subscription);
    }
    subscription.reset(); // closes; no callback runs after this
    const int afterClose = calls.load();
    EXPECT_EQ(calls.load(), afterClose);
    EXPECT_FALSE(log.Subscribe("VornixTest No Such Channel", "*", EVT_SUBSCRIBE_TO_FUTURE_EVENTS,
                               [](TEvtSubscribeAction, IEventRecord*, uint32_t) {}));
}

TEST(EventLogWin32, AProviderWithoutRegisteredMessagesHasNoMetadata) {
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine's EvtOpenPublisherMetadata is a stub that ends the program; without "
                        "a subscription the listener never reaches it there";
    TWin32EventLog log;
    EXPECT_FALSE(log.OpenPublisherMetadata(cvtest::UniqueName("Provider")));
}

class TCountingWindow : public ILogEntryWindow {
public:
    void PostLogEntry(uint32_t, std::unique_ptr<TSYSLogEntry>) override { ++Posted; }
    std::atomic<int> Posted{0};
};

TEST(EventLogWin32, TheListenerStartsAndStopsOnTheRealEventLog) {
    TCountingWindow window;
    TWinEvtListener listener(std::make_shared<TWin32EventLog>());
    EXPECT_NO_THROW(listener.StartListening(&window));
    EXPECT_EQ(listener.Subscribed(), !RunningUnderWine());
    listener.StopListening();
    EXPECT_FALSE(listener.Subscribed());
    EXPECT_EQ(window.Posted.load(), 0) << "no Corvane provider is registered here";
}

// The service's pool threads deliver without a COM apartment of this program's making: the
// callback finds no single-threaded apartment entered on its thread.
TEST(EventLogWin32, DeliveriesRunOutsideASingleThreadedApartment) {
    if (RunningUnderWine())
        GTEST_SKIP() << "no EvtSubscribe under Wine, so no delivery";
    TWin32EventLog log;
    std::mutex m;
    std::vector<HRESULT> results;
    std::vector<APTTYPE> types;
    auto subscription = log.Subscribe("Application", "*", EVT_SUBSCRIBE_TO_FUTURE_EVENTS,
                                      [&](TEvtSubscribeAction action, IEventRecord*, uint32_t) {
                                          if (action != esa_Deliver)
                                              return;
                                          APTTYPE type = APTTYPE_CURRENT;
                                          APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
                                          const HRESULT hr =
                                              ::CoGetApartmentType(&type, &qualifier);
                                          std::lock_guard<std::mutex> lock(m);
                                          results.push_back(hr);
                                          types.push_back(type);
                                      });
    ASSERT_TRUE(subscription);
    // Any user may write to the Application log; the source needs no registration for that.
    HANDLE source = ::RegisterEventSourceW(nullptr, L"VornixTest");
    ASSERT_TRUE(source);
    const wchar_t* text = L"VornixTest: a delivery to look at";
    for (int i = 0; i < 2; ++i) // two, so a thread that delivered before is looked at again
        ::ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, &text, nullptr);
    ::DeregisterEventSource(source);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (results.size() >= 2)
                break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "no delivery of the written events";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    subscription.reset();
    for (size_t i = 0; i < results.size(); ++i)
        if (SUCCEEDED(results[i])) {
            EXPECT_TRUE(types[i] != APTTYPE_STA && types[i] != APTTYPE_MAINSTA)
                << "delivery " << i << " ran in a single-threaded apartment";
        }
}

// ---------------------------------------------------------------------------------------------
// Deliveries driven through the port, as the event log service's threads would make them.

const char* const EventNs = "http://schemas.microsoft.com/win/2004/08/events/event";

// An event as EvtRender gives it in EvtRenderEventXml, with the fields that vary.
std::string RenderedEvent(const std::string& provider, uint32_t id, uint32_t level,
                          uint64_t record) {
    return std::string("<Event xmlns='") + EventNs + "'><System><Provider Name='" + provider +
           "'/><EventID Qualifiers='0'>" + std::to_string(id) + "</EventID><Version>0</Version>" +
           "<Level>" + std::to_string(level) + "</Level><Task>0</Task><Opcode>0</Opcode>" +
           "<Keywords>0x80000000000000</Keywords><TimeCreated " +
           "SystemTime='2024-03-01T08:15:30.2500000Z'/><EventRecordID>" + std::to_string(record) +
           "</EventRecordID><Correlation/><Execution ProcessID='4242' ThreadID='0'/>" +
           "<Channel>Application</Channel><Computer>PLANT-01.plant.local</Computer><Security/>" +
           "</System><EventData><Data>" + std::to_string(id) + "</Data></EventData></Event>";
}

// A delivered event: its XML, and its message as the provider's registered texts give it
// (none: the provider has no message for it).
class TRecordedEvent : public IEventRecord {
public:
    TRecordedEvent(std::string xml, std::optional<std::string> message)
        : Xml(std::move(xml)), Message(std::move(message)) {}
    uint32_t RenderXml(char16_t* buffer, uint32_t bufferBytes, uint32_t& bufferUsed) override {
        const std::u16string wide = Utf8ToUtf16(Xml);
        bufferUsed = static_cast<uint32_t>((wide.size() + 1) * sizeof(char16_t));
        if (!buffer || bufferBytes < bufferUsed)
            return ERROR_INSUFFICIENT_BUFFER;
        std::memcpy(buffer, wide.c_str(), bufferUsed);
        return 0;
    }
    std::string Xml;
    std::optional<std::string> Message;
};

// The event log port with the providers' registered messages; counts what is asked of it.
class TRecordedLog : public IEventLog {
public:
    class TSubscription : public IEventSubscription {};

    std::unique_ptr<IEventSubscription> Subscribe(const std::string&, const std::string&, uint32_t,
                                                  TCallback) override {
        return std::make_unique<TSubscription>();
    }
    std::unique_ptr<IPublisherMetadata>
    OpenPublisherMetadata(const std::string& provider) override {
        std::lock_guard<std::mutex> lock(FMutex);
        ++Opened[provider];
        return std::make_unique<IPublisherMetadata>();
    }
    uint32_t FormatMessageText(IPublisherMetadata&, IEventRecord& event, char16_t* buffer,
                               uint32_t bufferChars, uint32_t& bufferUsed) override {
        const auto& recorded = dynamic_cast<TRecordedEvent&>(event);
        if (!recorded.Message) {
            bufferUsed = 0;
            return ERROR_EVT_MESSAGE_NOT_FOUND;
        }
        const std::u16string wide = Utf8ToUtf16(*recorded.Message);
        bufferUsed = static_cast<uint32_t>(wide.size() + 1);
        if (!buffer || bufferChars < bufferUsed)
            return ERROR_INSUFFICIENT_BUFFER;
        std::memcpy(buffer, wide.c_str(), bufferUsed * sizeof(char16_t));
        return 0;
    }

    std::map<std::string, int> Opened;

private:
    std::mutex FMutex;
};

constexpr UINT LogEntryMessage = WM_USER + 1;

// A window as the program's has it: each entry arrives in the message queue of the thread that
// made the window, as WM_USER + 1 with the event ID and the address of a holder of the entry.
// Whatever the queue still holds when the window goes is freed with it.
class TQueueWindow : public ILogEntryWindow {
public:
    TQueueWindow()
        : FWindow(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    nullptr, nullptr)) {}
    ~TQueueWindow() override {
        Receive(0, std::chrono::milliseconds(0));
        ::DestroyWindow(FWindow);
    }
    bool Ready() const { return FWindow != nullptr; }

    void PostLogEntry(uint32_t eventId, std::unique_ptr<TSYSLogEntry> entry) override {
        auto holder = std::make_unique<std::unique_ptr<TSYSLogEntry>>(std::move(entry));
        if (::PostMessageW(FWindow, LogEntryMessage, eventId,
                           reinterpret_cast<LPARAM>(holder.get())))
            holder.release(); // the queue's now
    }

    struct TReceived {
        uint32_t EventId;
        uint8_t Severity;
        std::string Text;
    };
    // Takes entries off the queue until `count` have come or `wait` has passed.
    std::vector<TReceived> Receive(size_t count, std::chrono::milliseconds wait) {
        std::vector<TReceived> got;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            MSG msg;
            while (::PeekMessageW(&msg, FWindow, LogEntryMessage, LogEntryMessage, PM_REMOVE)) {
                std::unique_ptr<std::unique_ptr<TSYSLogEntry>> holder(
                    reinterpret_cast<std::unique_ptr<TSYSLogEntry>*>(msg.lParam));
                got.push_back({static_cast<uint32_t>(msg.wParam), (*holder)->Severity(),
                               (*holder)->MessageText()});
            }
            if (got.size() >= count || std::chrono::steady_clock::now() >= deadline)
                return got;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
        }
    }

private:
    HWND FWindow;
};

TEST(EventLogWin32, RecordedEventsReachTheWindowsQueueWithTheirLevelsAndTexts) {
    auto log = std::make_shared<TRecordedLog>();
    TQueueWindow window;
    ASSERT_TRUE(window.Ready());
    TWinEvtListener listener(log);
    listener.StartListening(&window);
    ASSERT_TRUE(listener.Subscribed());

    const std::string hot = "K\xc3\xbchlwasser \xc3\xbc"
                            "ber 95 \xc2\xb0"
                            "C \xe2\x80\x93 Pumpe 2 pr\xc3\xbc"
                            "fen";
    struct TCase {
        const char* What;
        std::string Provider;
        uint32_t Id, Level;
        std::optional<std::string> Message;
        bool Posted;
        uint8_t Severity;
    };
    const TCase cases[] = {
        {"information", "Corvane", 1000, 4, "System started", true, 4},
        {"error, text beyond ASCII", "Corvane", 12001, 2, hot, true, 1},
        {"critical", "Corvane", 12002, 1, "Kernel stopped", true, 1},
        {"warning", "Corvane", 12003, 3, "Applications cold", true, 2},
        {"always logged", "Corvane", 12004, 0, "Note", true, 4},
        {"verbose: queued, the window does not show it", "Corvane", 12005, 5, "Trace", true, 5},
        {"another provider", "Vekta Licensing", 12006, 2, "Licence expires", false, 0},
        {"the provider in other letter case", "corvane", 12007, 2, "Other", false, 0},
        {"no registered message", "Corvane", 12008, 2, std::nullopt, false, 0},
    };
    std::vector<std::unique_ptr<TRecordedEvent>> events;
    uint64_t record = 4711;
    for (const TCase& c : cases)
        events.push_back(std::make_unique<TRecordedEvent>(
            RenderedEvent(c.Provider, c.Id, c.Level, record++), c.Message));

    // Two threads deliver at once, as the service's pool may; the unit's lock takes them in turn.
    auto deliver = [&](size_t first) {
        for (size_t i = first; i < events.size(); i += 2)
            OnEventDelivered(esa_Deliver, static_cast<TWinEvtListenerCustom*>(&listener),
                             events[i].get(), 0);
    };
    std::thread a(deliver, 0), b(deliver, 1);
    a.join();
    b.join();

    const size_t expected = static_cast<size_t>(
        std::count_if(std::begin(cases), std::end(cases), [](const TCase& c) { return c.Posted; }));
    auto got = window.Receive(expected, std::chrono::seconds(5));
    EXPECT_TRUE(window.Receive(1, std::chrono::milliseconds(100)).empty()) << "nothing more";
    ASSERT_EQ(got.size(), expected);
    std::sort(got.begin(), got.end(),
              [](const auto& x, const auto& y) { return x.EventId < y.EventId; });
    size_t next = 0;
    for (const TCase& c : cases) {
        if (!c.Posted)
            continue;
        SCOPED_TRACE(c.What);
        const auto& r = got[next++];
        EXPECT_EQ(r.EventId, c.Id);
        EXPECT_EQ(r.Severity, c.Severity);
        EXPECT_EQ(r.Text, *c.Message);
    }
    EXPECT_EQ(log->Opened.count("Vekta Licensing"), 0u)
        << "another provider's messages are never opened";
    EXPECT_EQ(log->Opened.count("corvane"), 0u);
    EXPECT_EQ(log->Opened["Corvane"], 7);

    // Once stopped, a delivery still on its way frees its entry: nothing reaches the queue.
    listener.StopListening();
    OnEventDelivered(esa_Deliver, static_cast<TWinEvtListenerCustom*>(&listener), events[0].get(),
                     0);
    EXPECT_TRUE(window.Receive(1, std::chrono::milliseconds(100)).empty());
}

} // namespace
