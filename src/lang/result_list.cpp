#include "lang/result_list.h"

#include <stdexcept>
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

static_assert(alignof(TableNode) >= 4, "the low two bits of a producer address hold flags");
static_assert(sizeof(void*) != 8 || sizeof(TResultList) == 32,
              "a parse-tree node is four words; large sources have millions of them");

TResultList::~TResultList() {
  const Item* items = Items();
  const uint32_t count = CountItems();
  for (uint32_t i = 0; i < count; ++i) {
    auto* sub = static_cast<TResultList*>(items[i].ptr());
    if (items[i].isList() && !sub->Shared()) delete sub;
  }
  FreeItems();
  if (!Shared()) --liveResultLists;
}

void TResultList::FreeItems() {
  if (OnHeap()) PoolFree(heap_, (Capacity() + 1) * sizeof(Item));
  bits_ &= ~kOnHeap;
  inline_[0].bits = inline_[1].bits = 0;
}

void TResultList::SetCount(uint32_t count) {
  if (OnHeap()) {
    heap_[0].bits = (heap_[0].bits & 0xFFFFFFFFu) | (static_cast<std::uintptr_t>(count) << 32);
    return;
  }
  // Inline slots past the count are zero, which is how the count is read back.
  for (uint32_t i = count; i < kInline; ++i) inline_[i].bits = 0;
}

void TResultList::Truncate(uint32_t count) {
  SetCount(count);
}

void TResultList::Reserve(uint32_t capacity) {
  if (capacity <= Capacity()) return;
  auto* block = static_cast<Item*>(PoolAllocate((capacity + 1) * sizeof(Item)));
  const uint32_t count = CountItems();
  block[0].bits = capacity | (static_cast<std::uintptr_t>(count) << 32);
  const Item* old = Items();
  for (uint32_t i = 0; i < count; ++i) block[i + 1] = old[i];
  FreeItems();
  heap_ = block;
  bits_ |= kOnHeap;
}

void TResultList::Push(Item it) {
  const uint32_t count = CountItems();
  if (count == Capacity()) Reserve(count * 2);
  Items()[count] = it;
  if (OnHeap()) SetCount(count + 1);
}

void TResultList::MakeShared() {
  bits_ |= kShared;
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

// An inline slot that is zero counts as unused, so an item is never a null pointer.
void TResultList::Add(TLexElem* token) {
  if (!token) throw std::invalid_argument("a parse-tree item cannot be a null token");
  Push(Item::Of(token, false));
}

void TResultList::Add(std::unique_ptr<TResultList> list) {
  if (!list) throw std::invalid_argument("a parse-tree item cannot be a null list");
  Push(Item::Of(list.release(), true));
}

void TResultList::Delete(int i) {
  Extract(i);
}

// An item handed over: nothing for a token, the nested list itself, or for a shared node
// (which stays with the tables) an empty node of the caller's own.
std::unique_ptr<TResultList> TResultList::HandOver(Item it) {
  if (!it.isList()) return nullptr;
  auto* sub = static_cast<TResultList*>(it.ptr());
  if (!sub->Shared()) return std::unique_ptr<TResultList>(sub);
  std::unique_ptr<TResultList> copy = sub->NewEmpty();
  copy->SetProducer(sub->Producer());
  return copy;
}

std::unique_ptr<TResultList> TResultList::Extract(int i) {
  Item* items = Items();
  const Item it = items[i];
  const uint32_t count = CountItems();
  for (uint32_t k = static_cast<uint32_t>(i) + 1; k < count; ++k) items[k - 1] = items[k];
  SetCount(count - 1);
  return HandOver(it);
}

std::vector<std::unique_ptr<TResultList>> TResultList::ExtractAll() {
  // The items leave the node before any is handed over: the node never points at a
  // subtree the caller owns.
  const std::vector<Item> items(Items(), Items() + CountItems());
  FreeItems();
  std::vector<std::unique_ptr<TResultList>> out;
  out.reserve(items.size());
  for (const Item& it : items) out.push_back(HandOver(it));
  return out;
}

const std::string& TResultList::RuleName() const {
  static const std::string& none = *InternRuleName({});
  const TableNode* producer = Producer();
  return producer && producer->InternedName ? *producer->InternedName : none;
}

const char* TResultList::GroupMarker() const {
  const TableNode* producer = Producer();
  return producer ? producer->Marker : "";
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
