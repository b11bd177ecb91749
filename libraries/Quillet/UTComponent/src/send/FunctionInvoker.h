#pragma once

// A bound member call: calling the invoker with a timer id calls the member
// on the object with that id. The object is not owned.
template <class T, class A>
class FunctionInvoker {
public:
    typedef void (T::*Member)(A);

    FunctionInvoker(Member member, T* object) : mMember(member), mObject(object) {}

    void operator()(A id) const { (mObject->*mMember)(id); }

private:
    Member mMember;
    T* mObject;
};
