// A fault for a test build of qbxconv (qbxconv_with_generator_fault): the
// generator's file writer gives one vector record the macro slot of the
// first vector record instead of its own, as a slip in the slot bookkeeping
// would. The program stays well formed; only what it clocks changes, which
// qbxconv -V must catch.
//
// QBX_FAULT_VECTOR=N names the vector record (counted from 1); without it
// the program is written as usual. The build links this file with
// -Wl,--wrap on the writer's writeVector, so that the generator's call
// reaches the function below and the function below reaches the real one.

#include <cstdint>
#include <cstdlib>

// QbxFileWriter::writeVector(const QbxVector&, const VectorSlotCache::Placement&, std::uint32_t),
// called with the object, the two references and the slot field, as the
// platform's calling convention passes a member function's arguments.
#define QBX_WRITE_VECTOR \
  _ZN9converter9generator13QbxFileWriter11writeVectorERKNS0_9QbxVectorERKNS0_15VectorSlotCache9PlacementEj
#define QBX_JOIN(a, b) a##b
#define QBX_WRAPPED(prefix, name) QBX_JOIN(prefix, name)

extern "C" void QBX_WRAPPED(__real_, QBX_WRITE_VECTOR)(void* writer, const void* vector,
                                                      const void* placement,
                                                      std::uint32_t slotField);

extern "C" void QBX_WRAPPED(__wrap_, QBX_WRITE_VECTOR)(void* writer, const void* vector,
                                                      const void* placement,
                                                      std::uint32_t slotField) {
  static const char* const fault = std::getenv("QBX_FAULT_VECTOR");
  static const long faulty = fault != nullptr ? std::atol(fault) : 0;
  static long written = 0;
  static std::uint32_t first_slot_field = 0;
  if (++written == 1) first_slot_field = slotField;
  if (written == faulty) slotField = first_slot_field;
  QBX_WRAPPED(__real_, QBX_WRITE_VECTOR)(writer, vector, placement, slotField);
}
