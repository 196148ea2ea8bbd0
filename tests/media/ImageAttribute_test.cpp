// Named values: small values inside the record, large ones in owned or
// borrowed storage, and copies that never share what they free.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "ImageAttribute.h"

namespace {

// One value of this type is sixteen 4-byte floats. The tests copy 64 bytes at a time, so the count
// here, matrixValues and readMatrix have to change together.
const DataType kMatrix(DataType::Float, 16);  // 64 bytes: stored outside the record

// Sixteen values that rise by one, so matrixValues(1) is 1 to 16. As they all differ, a copy that
// is cut short or shifted cannot compare equal.
std::vector<float> matrixValues(float first) {
    std::vector<float> values(16);
    for (int i = 0; i < 16; ++i) values[i] = first + i;
    return values;
}

// Reads through data(), so it works the same for owned and borrowed storage. The attribute must
// hold at least one kMatrix value, because 64 bytes are copied without a check.
std::vector<float> readMatrix(const ImageAttribute& attribute) {
    std::vector<float> values(16);
    std::memcpy(values.data(), attribute.data(), 64);
    return values;
}

TEST(ImageAttribute, SmallValueLivesInTheRecord) {
    ImageAttribute attribute;
    const int32_t values[2] = {-5, 9};
    attribute.set("pair", DataType(DataType::Int32), 2, 0, values, true);  // 8 bytes
    EXPECT_EQ(attribute.name, "pair");
    EXPECT_EQ(attribute.count, 2);
    EXPECT_FALSE(attribute.owned);
    EXPECT_FALSE(attribute.external);
    int32_t stored[2] = {};
    // The bytes are taken from value itself and not through data(), which shows that the two
    // integers really are in the record.
    std::memcpy(stored, attribute.value.bytes, sizeof stored);
    EXPECT_EQ(stored[0], -5);
    EXPECT_EQ(stored[1], 9);
}

TEST(ImageAttribute, SmallValueFromNullIsZero) {
    ImageAttribute attribute;
    const double value = 2.5;
    attribute.set("d", DataType(DataType::Double), 1, 0, &value, true);
    // The first call leaves 2.5 behind, so a zero can only come from the second call clearing the
    // bytes. Starting stored at 1 likewise shows that the copy below wrote to it.
    attribute.set("d", DataType(DataType::Double), 1, 0, nullptr, true);
    double stored = 1;
    std::memcpy(&stored, attribute.data(), sizeof stored);
    EXPECT_EQ(stored, 0.0);
}

TEST(ImageAttribute, LargeValueIsCopiedIntoOwnedStorage) {
    std::vector<float> values = matrixValues(1);
    ImageAttribute attribute;
    attribute.set("m", kMatrix, 1, 0, values.data(), true);
    EXPECT_TRUE(attribute.owned);
    EXPECT_TRUE(attribute.external);
    EXPECT_NE(attribute.data(), values.data());
    // Changing the source after the call must not reach the attribute, which still has to read 1
    // to 16.
    values[0] = 99;
    EXPECT_EQ(readMatrix(attribute), matrixValues(1));
}

TEST(ImageAttribute, LargeValueWithoutCopyIsBorrowed) {
    std::vector<float> values = matrixValues(1);
    ImageAttribute attribute;
    attribute.set("m", kMatrix, 1, 0, values.data(), false);
    EXPECT_FALSE(attribute.owned);
    EXPECT_TRUE(attribute.external);
    EXPECT_EQ(attribute.data(), values.data());
}

TEST(ImageAttribute, LargeValueFromNullIsZeroedStorage) {
    ImageAttribute attribute;
    attribute.set("m", kMatrix, 1, 0, nullptr, true);
    EXPECT_EQ(readMatrix(attribute), std::vector<float>(16, 0.0f));
}

TEST(ImageAttribute, ClearValueFreesAndResets) {
    const std::vector<float> values = matrixValues(1);
    ImageAttribute attribute;
    attribute.set("m", kMatrix, 1, 0, values.data(), true);
    attribute.clearValue();
    EXPECT_FALSE(attribute.owned);
    EXPECT_FALSE(attribute.external);
    EXPECT_EQ(attribute.value.address, nullptr);
    // A second call finds nothing left to free and must do no harm.
    attribute.clearValue();
}

TEST(ImageAttribute, CopiesOwnStorageOfTheirOwn) {
    const std::vector<float> values = matrixValues(1);
    // Made on the heap so that it can be destroyed before the copies are read.
    ImageAttribute* original = new ImageAttribute;
    original->set("m", kMatrix, 1, 0, values.data(), true);

    ImageAttribute copy(*original);
    ImageAttribute assigned;
    // The target already owns a block before the assignment, so this takes the path where old
    // storage has to be replaced.
    assigned.set("other", kMatrix, 1, 0, values.data(), true);
    assigned = *original;
    EXPECT_NE(copy.data(), original->data());
    EXPECT_NE(assigned.data(), original->data());
    delete original;  // frees only its own storage

    EXPECT_EQ(copy.name, "m");
    EXPECT_TRUE(copy.owned);
    EXPECT_EQ(readMatrix(copy), values);
    EXPECT_EQ(readMatrix(assigned), values);
}

TEST(ImageAttribute, MovesHandOverTheirStorage) {
    const std::vector<float> values = matrixValues(3);
    ImageAttribute source;
    source.set("m", kMatrix, 1, 0, values.data(), true);
    // The address is noted before the moves. Seeing it again after the move construction and the
    // move assignment proves that the block was handed over and not copied.
    const void* storage = source.data();
    ImageAttribute moved(std::move(source));
    EXPECT_EQ(moved.data(), storage);
    // The source must give up ownership, or two destructors would free one block.
    EXPECT_FALSE(source.owned);
    ImageAttribute target;
    target = std::move(moved);
    EXPECT_EQ(target.data(), storage);
    EXPECT_EQ(readMatrix(target), values);
}

TEST(ImageAttribute, BorrowedAndTextValuesAreCopiedAsTheyStand) {
    const char* text = "Alice";
    ImageAttribute attribute;
    // The value of a text attribute is the character pointer, which is why its address is passed.
    // Even with copying asked for, the copy holds the same pointer, so the characters have to
    // outlive both records.
    attribute.set("Artist", DataType(DataType::String), 1, 0, &text, true);
    const ImageAttribute copy(attribute);
    const char* stored = nullptr;
    std::memcpy(&stored, copy.data(), sizeof stored);
    EXPECT_EQ(stored, text);
}

}  // namespace
