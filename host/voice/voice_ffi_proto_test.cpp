// The C++ messages generated from the written-back .proto files must hold exactly the types of
// the protocol modules they were written from: same names, field numbers, field names, labels
// and oneof groups, and as many types as the modules' text declares.
#include "ffi.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// Parsing throws when the file is missing or is not JSON, so an absent manifest fails the calling
// test instead of leaving it with an empty list that would pass.
nlohmann::json load_manifest() {
    std::ifstream file(VOSTRAL_LIVEKIT_PROTO_MANIFEST);
    return nlohmann::json::parse(file);
}

// Adds the message itself, its enums and, by recursion, its nested messages to `count`. A message
// with one enum and one plain nested message adds 3.
void count_nested(const Descriptor* message, std::size_t& count) {
    // protobuf makes a hidden nested message for each map field. It is no declared type, so
    // counting it would push the total above the declared number.
    if (message->options().map_entry())
        return;
    ++count;
    count += static_cast<std::size_t>(message->enum_type_count());
    for (int i = 0; i < message->nested_type_count(); ++i)
        count_nested(message->nested_type(i), count);
}

// Repeated is asked first because a repeated field is not required either and would otherwise come
// out as "optional". Map fields count as repeated; oneof members and plain singular fields end up
// as "optional".
std::string label_of(const FieldDescriptor* field) {
    if (field->is_repeated())
        return "repeated";
    return field->is_required() ? "required" : "optional";
}

TEST(LivekitProto, EveryModuleTypeExistsWithTheSameFields) {
    const auto manifest = load_manifest();
    const auto* pool = DescriptorPool::generated_pool();
    // Reference the root message so every generated file is linked and registered.
    ASSERT_NE(livekit::proto::FfiEvent::descriptor(), nullptr);

    for (const auto& type : manifest.at("types")) {
        const std::string name = type.at("name");
        if (type.at("kind") == "enum") {
            const EnumDescriptor* descriptor = pool->FindEnumTypeByName(name);
            ASSERT_NE(descriptor, nullptr) << name;
            // Equal counts together with the lookup of each listed name below make the match work
            // both ways: a value only the generated enum has changes the count.
            ASSERT_EQ(static_cast<std::size_t>(descriptor->value_count()), type.at("values").size()) << name;
            for (const auto& value : type.at("values")) {
                const auto* found = descriptor->FindValueByName(value.at("name").get<std::string>());
                ASSERT_NE(found, nullptr) << name << "." << value.at("name");
                EXPECT_EQ(found->number(), value.at("no").get<int>()) << name << "." << value.at("name");
            }
            continue;
        }
        const Descriptor* descriptor = pool->FindMessageTypeByName(name);
        ASSERT_NE(descriptor, nullptr) << name;
        ASSERT_EQ(static_cast<std::size_t>(descriptor->field_count()), type.at("fields").size()) << name;
        for (const auto& field : type.at("fields")) {
            // Looked up by number, the part that goes over the wire, so a renamed field shows up
            // as a name mismatch and a renumbered one as a missing number.
            const FieldDescriptor* found = descriptor->FindFieldByNumber(field.at("no").get<int>());
            ASSERT_NE(found, nullptr) << name << " #" << field.at("no");
            EXPECT_EQ(found->name(), field.at("name").get<std::string>()) << name;
            EXPECT_EQ(label_of(found), field.at("label").get<std::string>()) << name << "." << found->name();
            // The "real" variant leaves out the one-member oneof that protobuf makes up for a
            // proto3 `optional` field. Such a field then compares as "", the same default the
            // manifest lookup gives when it names no oneof.
            const auto* oneof = found->real_containing_oneof();
            EXPECT_EQ(oneof ? oneof->name() : "", field.value("oneof", "")) << name << "." << found->name();
        }
    }
}

TEST(LivekitProto, TheGeneratedFilesHoldAsManyTypesAsTheModulesDeclare) {
    const auto manifest = load_manifest();
    const std::size_t declared = manifest.at("declarationsInText");
    // Checks the manifest against the module text first; the generated files are compared with the
    // same number at the end, so a type lost in either step shows.
    EXPECT_EQ(manifest.at("types").size(), declared);

    // Many types name the same file; the set makes each file count once.
    std::set<std::string> files;
    for (const auto& type : manifest.at("types"))
        files.insert(type.at("file").get<std::string>());
    ASSERT_NE(livekit::proto::FfiEvent::descriptor(), nullptr);

    std::size_t generated = 0;
    for (const auto& name : files) {
        const FileDescriptor* file = DescriptorPool::generated_pool()->FindFileByName(name);
        ASSERT_NE(file, nullptr) << name;
        EXPECT_EQ(file->package(), "livekit.proto");
        // Only top-level enums are added here; those inside messages are added by count_nested.
        generated += static_cast<std::size_t>(file->enum_type_count());
        for (int i = 0; i < file->message_type_count(); ++i)
            count_nested(file->message_type(i), generated);
    }
    EXPECT_EQ(generated, declared);
}

} // namespace
