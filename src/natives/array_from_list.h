// Handing a host list of values to a new Array object.
//
// Natives that return several values (split, a resource's children) build a host list
// and let script code wrap it: "$_1" holds the list while "$_2=new Array();
// $_2._setBody($_1);" runs, and "$_2" is the new Array.
#pragma once

#include <memory>

#include "vm/value.h"
#include "vm/value_list.h"

namespace belno::natives {

// Wraps `list` in a new Array and assigns the Array to `dst`. Whatever the snippet
// does, the list ends with exactly one owner: the Array that took it, or nobody (it is
// freed, and "$_1" made to forget it). Raises ERuntimeError with `failure` when no Array
// took the list, or when there is no "$_1" to hand it over in.
void AssignNewArray(TValue* dst, std::unique_ptr<TValueList> list, const std::string& failure);

}  // namespace belno::natives
