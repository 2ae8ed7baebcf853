// Runtime classes: a record per class {name, base record, factory}, so that
// frames can create views and child frames named by a creation context, and
// code can ask whether an object is of a class or derived from it.
//
//     class CViewBuffer : public CViewScrollSelect {
//         ORVA_DECLARE_DYNCREATE(CViewBuffer)
//     };
//     ORVA_IMPLEMENT_DYNCREATE(CViewBuffer, CViewScrollSelect)
//     ...
//     CmdTarget* view = ORVA_RUNTIME_CLASS(CViewBuffer)->CreateObject();
#pragma once

#include <cstring>

#include "platform/ui/types.h"

namespace orva::ui {

class CmdTarget;

struct ORVA_UI_API RuntimeClass {
    const char* name;
    const RuntimeClass* base;
    CmdTarget* (*factory)();  // null for classes that cannot be created by name

    // A new object of the class (its owner deletes it, a window usually in
    // its PostNcDestroy); null when the class has no factory.
    CmdTarget* CreateObject() const { return factory != nullptr ? factory() : nullptr; }
    bool IsDerivedFrom(const RuntimeClass* other) const {
        for (const RuntimeClass* c = this; c != nullptr; c = c->base) {
            if (c == other) return true;
        }
        return false;
    }
};

}  // namespace orva::ui

#define ORVA_RUNTIME_CLASS(Class) (Class::ThisClass())

#define ORVA_DECLARE_DYNAMIC(Class)                                                          \
public:                                                                                      \
    static const ::orva::ui::RuntimeClass* ThisClass();                                      \
    const ::orva::ui::RuntimeClass* GetRuntimeClass() const override { return ThisClass(); } \
                                                                                             \
private:

#define ORVA_DECLARE_DYNCREATE(Class)             \
    ORVA_DECLARE_DYNAMIC(Class)                   \
public:                                           \
    static ::orva::ui::CmdTarget* CreateObject(); \
                                                  \
private:

#define ORVA_IMPLEMENT_DYNAMIC(Class, Base)                                               \
    const ::orva::ui::RuntimeClass* Class::ThisClass() {                                  \
        static const ::orva::ui::RuntimeClass kClass{#Class, Base::ThisClass(), nullptr}; \
        return &kClass;                                                                   \
    }

#define ORVA_IMPLEMENT_DYNCREATE(Class, Base)                                   \
    ::orva::ui::CmdTarget* Class::CreateObject() { return new Class; }          \
    const ::orva::ui::RuntimeClass* Class::ThisClass() {                        \
        static const ::orva::ui::RuntimeClass kClass{#Class, Base::ThisClass(), \
                                                     &Class::CreateObject};     \
        return &kClass;                                                         \
    }
