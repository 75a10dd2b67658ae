/* A native module library as a module author writes one: plain C, no headers of the
 * player. It binds two natives to the module's class Sample and one to a class that does
 * not exist (which the player ignores). */
#include <stdint.h>

/* The player's 8-byte value record: a tag byte, three spare bytes, a 32-bit payload. */
typedef struct {
  uint8_t tag;
  uint8_t spare[3];
  int32_t i;
} BelnoValue;

enum { kInt = 1 };

typedef void (*NativeProc)(BelnoValue* receiver, int32_t argCount, int32_t reserved);

/* The five entries the player hands to initModule, in this order. */
typedef struct {
  void (*registerNative)(const char* classPath, const char* name, NativeProc proc);
  BelnoValue* (*nativeSelf)(BelnoValue* receiver);
  BelnoValue* (*nativeArg)(BelnoValue* receiver, int32_t i);
  void (*assignValue)(BelnoValue* dst, const BelnoValue* src);
  int32_t (*storeInt)(BelnoValue* slot, int32_t value);
} ModuleTable;

static const ModuleTable* table;

/* _n_twice(n): n * 2 for an integer, 0 for anything else. */
static void Twice(BelnoValue* receiver, int32_t argCount, int32_t reserved) {
  (void)reserved;
  if (argCount < 1) return;
  const BelnoValue* n = table->nativeArg(receiver, 1);
  table->storeInt(table->nativeSelf(receiver), n->tag == kInt ? n->i * 2 : 0);
}

/* _n_same(v): v itself, as a counted copy. */
static void Same(BelnoValue* receiver, int32_t argCount, int32_t reserved) {
  (void)reserved;
  if (argCount < 1) return;
  table->assignValue(table->nativeSelf(receiver), table->nativeArg(receiver, 1));
}

__attribute__((visibility("default"))) void initModule(const ModuleTable* t) {
  table = t;
  t->registerNative("Sample", "_n_twice", Twice);
  t->registerNative("modules.sample.Sample", "_n_same", Same);
  t->registerNative("NoSuchClass", "_n_twice", Twice);
}
