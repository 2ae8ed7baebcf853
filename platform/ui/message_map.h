// Message maps: each class that handles messages has a table of entries,
// searched from the class up its base-class chain. Entries are data built by
// the helpers below from member-function pointers:
//
//     class MyDlg : public Dialog {
//         ORVA_DECLARE_MESSAGE_MAP()
//         void OnApply();
//         LRESULT OnPrivate(WPARAM, LPARAM);
//     };
//     ORVA_BEGIN_MESSAGE_MAP(MyDlg, Dialog)
//         OnCommandEntry<&MyDlg::OnApply>(1001),
//         OnMessageEntry<&MyDlg::OnPrivate>(WM_APP + 1),
//     ORVA_END_MESSAGE_MAP()
//
// Handler shapes by entry kind:
//   message          LRESULT (T::*)(WPARAM, LPARAM), or void (T::*)(UINT) for WM_TIMER
//   command (range)  void (T::*)() / void (T::*)(UINT id)
//   control notify   void (T::*)()                       WM_COMMAND code from control id
//   notify           void (T::*)(NMHDR*, LRESULT*)       WM_NOTIFY code from control id
//   scroll           void (T::*)(UINT code, UINT pos, HWND bar)
//   reflect          void (T::*)() or void (T::*)(NMHDR*, LRESULT*): the
//                    notification ends at the control
//   reflect-ex       bool (T::*)() or bool (T::*)(NMHDR*, LRESULT*): true ends
//                    it, false lets the parent's handler run too
//   thread message   void (T::*)(WPARAM, LPARAM)
//   update command   void (T::*)(CCmdUI*)                sets a command's enabled, checked
//                    and text state (menus, toolbar buttons)
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/ui/constants.h"
#include "platform/ui/runtime_class.h"
#include "platform/ui/types.h"

namespace orva::ui {

class CmdTarget;
class CCmdUI;

enum class MapKind : std::uint8_t {
    Message,
    Command,
    CommandRange,
    Control,
    Notify,
    Reflect,
    ReflectEx,
    ThreadMessage,
    UpdateCommandUI,
};

// The arguments of one handler call. `handled` starts true; a reflect-ex
// handler sets it from its answer.
struct MapCall {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool handled = true;
};

struct MapEntry {
    MapKind kind;
    UINT message;  // window message, or the reflected message (WM_COMMAND, WM_NOTIFY, WM_HSCROLL
                   // ...)
    UINT code;     // notification code for control, notify and reflect entries
    UINT idFirst;
    UINT idLast;
    void (*call)(CmdTarget& self, MapCall& call);
};

struct MessageMap {
    const MessageMap* (*base)();
    const MapEntry* entries;
    std::size_t count;
};

// Finds the first entry of `kind` for (message, code, id) along the chain.
ORVA_UI_API const MapEntry* FindMapEntry(const MessageMap* map, MapKind kind, UINT message,
                                         UINT code, UINT id);

namespace detail {

template <typename>
struct MemberClass;
template <typename R, typename C, typename... A>
struct MemberClass<R (C::*)(A...)> {
    using type = C;
};

template <auto Fn>
void Invoke(CmdTarget& self, MapCall& c) {
    using T = typename MemberClass<decltype(Fn)>::type;
    T& obj = static_cast<T&>(self);
    using F = decltype(Fn);
    if constexpr (std::is_same_v<F, LRESULT (T::*)(WPARAM, LPARAM)>) {
        c.result = (obj.*Fn)(c.wParam, c.lParam);
    } else if constexpr (std::is_same_v<F, void (T::*)(WPARAM, LPARAM)>) {
        (obj.*Fn)(c.wParam, c.lParam);
    } else if constexpr (std::is_same_v<F, void (T::*)()>) {
        (obj.*Fn)();
    } else if constexpr (std::is_same_v<F, void (T::*)(UINT)>) {
        // Command ranges get the command id; WM_TIMER gets the timer id.
        (obj.*Fn)(c.message == WM_TIMER ? static_cast<UINT>(c.wParam) : LoWord(c.wParam));
    } else if constexpr (std::is_same_v<F, bool (T::*)()>) {
        c.handled = (obj.*Fn)();
    } else if constexpr (std::is_same_v<F, void (T::*)(NMHDR*, LRESULT*)>) {
        (obj.*Fn)(reinterpret_cast<NMHDR*>(c.lParam), &c.result);
    } else if constexpr (std::is_same_v<F, bool (T::*)(NMHDR*, LRESULT*)>) {
        c.handled = (obj.*Fn)(reinterpret_cast<NMHDR*>(c.lParam), &c.result);
    } else if constexpr (std::is_same_v<F, void (T::*)(CCmdUI*)>) {
        (obj.*Fn)(reinterpret_cast<CCmdUI*>(c.lParam));
    } else if constexpr (std::is_same_v<F, void (T::*)(UINT, UINT, HWND)>) {
        (obj.*Fn)(LoWord(c.wParam), HiWord(c.wParam), static_cast<HWND>(c.lParam));
    } else {
        static_assert(sizeof(F) == 0, "unsupported message-map handler shape");
    }
}

}  // namespace detail

template <auto Fn>
constexpr MapEntry OnMessageEntry(UINT message) {
    return {MapKind::Message, message, 0, 0, 0, &detail::Invoke<Fn>};
}
template <auto Fn>
constexpr MapEntry OnCommandEntry(UINT id) {
    return {MapKind::Command, WM_COMMAND, 0, id, id, &detail::Invoke<Fn>};
}
template <auto Fn>
constexpr MapEntry OnCommandRangeEntry(UINT first, UINT last) {
    return {MapKind::CommandRange, WM_COMMAND, 0, first, last, &detail::Invoke<Fn>};
}
// A WM_COMMAND notification `code` from control `id` (BN_CLICKED, EN_CHANGE ...).
template <auto Fn>
constexpr MapEntry OnControlEntry(UINT code, UINT id) {
    return {MapKind::Control, WM_COMMAND, code, id, id, &detail::Invoke<Fn>};
}
// A WM_NOTIFY `code` from control `id`.
template <auto Fn>
constexpr MapEntry OnNotifyEntry(UINT code, UINT id) {
    return {MapKind::Notify, WM_NOTIFY, code, id, id, &detail::Invoke<Fn>};
}
// WM_HSCROLL or WM_VSCROLL (any sender).
template <auto Fn>
constexpr MapEntry OnScrollEntry(UINT message) {
    return {MapKind::Message, message, 0, 0, 0, &detail::Invoke<Fn>};
}
// A notification reflected to the control that sent it: `message` is
// WM_COMMAND, WM_NOTIFY, WM_HSCROLL or WM_VSCROLL; `code` the notification
// code (ignored for scroll messages).
template <auto Fn>
constexpr MapEntry OnReflectEntry(UINT message, UINT code) {
    return {MapKind::Reflect, message, code, 0, 0, &detail::Invoke<Fn>};
}
template <auto Fn>
constexpr MapEntry OnReflectExEntry(UINT message, UINT code) {
    return {MapKind::ReflectEx, message, code, 0, 0, &detail::Invoke<Fn>};
}
template <auto Fn>
constexpr MapEntry OnThreadMessageEntry(UINT message) {
    return {MapKind::ThreadMessage, message, 0, 0, 0, &detail::Invoke<Fn>};
}
template <auto Fn>
constexpr MapEntry OnUpdateCommandUIEntry(UINT id) {
    return {MapKind::UpdateCommandUI, 0, 0, id, id, &detail::Invoke<Fn>};
}
template <auto Fn>
constexpr MapEntry OnUpdateCommandUIRangeEntry(UINT first, UINT last) {
    return {MapKind::UpdateCommandUI, 0, 0, first, last, &detail::Invoke<Fn>};
}

// What OnCmdMsg is asked: run the command, update its state, or only tell
// whether a handler is there.
enum class CmdCode : std::uint8_t { Command, UpdateUi, Probe };

// Root of every class with a message map (windows and UI threads).
class ORVA_UI_API CmdTarget {
public:
    virtual ~CmdTarget();
    virtual const MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
    static const MessageMap* GetThisMessageMap();

    // Runs the entry of `kind` for the call if the map has one. True when an
    // entry ran and (for reflect-ex) claimed the call.
    bool DispatchMap(MapKind kind, UINT code, UINT id, MapCall& call);

    // Command routing: this target's own command and update entries. Frames
    // and views override it to route through the active view and frames.
    // True when a handler ran (or, for Probe, exists).
    virtual bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* cmdUI);

    static const RuntimeClass* ThisClass();
    virtual const RuntimeClass* GetRuntimeClass() const { return ThisClass(); }
    bool IsKindOf(const RuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
};

}  // namespace orva::ui

#define ORVA_DECLARE_MESSAGE_MAP()                                                               \
public:                                                                                          \
    static const ::orva::ui::MessageMap* GetThisMessageMap();                                    \
    const ::orva::ui::MessageMap* GetMessageMap() const override { return GetThisMessageMap(); } \
                                                                                                 \
private:

#define ORVA_BEGIN_MESSAGE_MAP(Class, Base)                    \
    const ::orva::ui::MessageMap* Class::GetThisMessageMap() { \
        using ThisClass [[maybe_unused]] = Class;              \
        using ThisBase = Base;                                 \
        static const ::orva::ui::MapEntry kEntries[] = {
#define ORVA_END_MESSAGE_MAP()                                                            \
    ::orva::ui::MapEntry { ::orva::ui::MapKind::Message, 0, 0, 0, 0, nullptr }            \
    }                                                                                     \
    ;                                                                                     \
    static const ::orva::ui::MessageMap kMap{&ThisBase::GetThisMessageMap, kEntries,      \
                                             sizeof(kEntries) / sizeof(kEntries[0]) - 1}; \
    return &kMap;                                                                         \
    }
