/* A library that is no module: it exports no initModule. */
__attribute__((visibility("default"))) int belnoEmptyModule(void) {
  return 0;
}
