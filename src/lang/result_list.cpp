#include "lang/result_list.h"

#include <unordered_set>

#include "lang/lex_elem.h"
#include "lang/rule_table.h"

namespace belno::lang {
namespace {
int64_t liveResultLists = 0;
}  // namespace

TResultList::TResultList() : inline_{} {
  ++liveResultLists;
}

TResultList::~TResultList() {
  const Item* items = Items();
  for (uint32_t i = 0; i < count_; ++i) {
    auto* sub = static_cast<TResultList*>(items[i].ptr());
    if (items[i].isList() && !sub->shared_) delete sub;
  }
  FreeItems();
  if (!shared_) --liveResultLists;
}

void TResultList::FreeItems() {
  if (onHeap_) PoolFree(heap_, (Capacity() + 1) * sizeof(Item));
  onHeap_ = 0;
}

void TResultList::Reserve(uint32_t capacity) {
  if (capacity <= Capacity()) return;
  auto* block = static_cast<Item*>(PoolAllocate((capacity + 1) * sizeof(Item)));
  block[0].bits = capacity;
  const Item* old = Items();
  for (uint32_t i = 0; i < count_; ++i) block[i + 1] = old[i];
  FreeItems();
  heap_ = block;
  onHeap_ = 1;
}

void TResultList::Push(Item it) {
  if (count_ == Capacity()) Reserve(count_ * 2);
  Items()[count_] = it;
  count_ = count_ + 1;
}

void TResultList::MakeShared() {
  shared_ = true;
  --liveResultLists;
}

std::unique_ptr<TResultList> TResultList::NewEmpty() const {
  return std::make_unique<TResultList>();
}

TResultList* TResultList::List(int i) const {
  const Item& it = Items()[i];
  return it.isList() ? static_cast<TResultList*>(it.ptr()) : nullptr;
}

TLexElem* TResultList::Token(int i) const {
  const Item& it = Items()[i];
  return it.isList() ? nullptr : static_cast<TLexElem*>(it.ptr());
}

void TResultList::Add(TLexElem* token) {
  Push(Item::Of(token, false));
}

void TResultList::Add(std::unique_ptr<TResultList> list) {
  Push(Item::Of(list.release(), true));
}

void TResultList::Delete(int i) {
  Extract(i);
}

std::unique_ptr<TResultList> TResultList::Extract(int i) {
  Item* items = Items();
  const Item it = items[i];
  for (uint32_t k = static_cast<uint32_t>(i) + 1; k < count_; ++k) items[k - 1] = items[k];
  count_ = count_ - 1;
  if (!it.isList()) return nullptr;
  auto* sub = static_cast<TResultList*>(it.ptr());
  if (!sub->shared_) return std::unique_ptr<TResultList>(sub);
  // The shared node stays with the tables; the caller gets an empty node of its own.
  std::unique_ptr<TResultList> copy = sub->NewEmpty();
  copy->producer_ = sub->producer_;
  return copy;
}

const std::string& TResultList::RuleName() const {
  static const std::string& none = *InternRuleName({});
  return producer_ && producer_->InternedName ? *producer_->InternedName : none;
}

const char* TResultList::GroupMarker() const {
  return producer_ ? producer_->Marker : "";
}

std::string TResultList::Label() const {
  const std::string& name = RuleName();
  return name.empty() ? std::string(GroupMarker()) : name;
}

const std::string* InternRuleName(std::string_view name) {
  // Never destroyed, so names outlive every node, even static ones.
  static auto* names = new std::unordered_set<std::string>;
  static const std::string* empty = &*names->emplace().first;
  if (name.empty()) return empty;
  return &*names->emplace(name).first;
}

int64_t LiveResultListCount() {
  return liveResultLists;
}

}  // namespace belno::lang
