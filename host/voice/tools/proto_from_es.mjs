// Writes the room library's protocol back as .proto text from the protobuf-es modules that ship
// with it (proto/*_pb.js), so protoc can generate the C++ messages the host speaks.
//
//   node proto_from_es.mjs PROTO_JS_DIR OUT_DIR
//
// The modules are loaded through protobuf-es's own runtime (found in the node_modules folder
// above PROTO_JS_DIR) and every message and enum is read from its reflection data: field
// numbers, names, labels, scalar/enum/message/map kinds and oneof groups. Each type goes into the
// .proto file whose module declares it (nested types inside their parent), and a file imports
// every file that declares a type it refers to.
//
// Writes OUT_DIR/<name>.proto for each <name>_pb.js, and OUT_DIR/livekit_proto_manifest.json:
// every type with its fields or values, and the number of type declarations counted in the
// modules' text independently of the runtime, for the host's test to compare the generated C++
// against. Any protocol feature this writer does not render (defaults, groups, extensions,
// packed fields) stops it with an error rather than being dropped silently.
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";

const [protoJsDir, outDir] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!protoJsDir || !outDir) {
  console.error("usage: node proto_from_es.mjs PROTO_JS_DIR OUT_DIR");
  process.exit(2);
}

const requireHere = createRequire(path.join(protoJsDir, "loader.js"));
const protobuf = requireHere("@bufbuild/protobuf");
const { proto2, ScalarType } = protobuf;

const packageName = "livekit.proto";
const fail = (text) => {
  throw new Error(text);
};

// --- collect the types of every module ---------------------------------------------------------
const moduleFiles = fs
  .readdirSync(protoJsDir)
  .filter((f) => f.endsWith("_pb.js"))
  .sort();
if (moduleFiles.length === 0) fail(`no *_pb.js modules in ${protoJsDir}`);

/** typeName -> { typeName, kind: "message"|"enum", file, reflection } */
const types = new Map();
let declarationsInText = 0;

const isMessageType = (v) => typeof v === "function" && typeof v.typeName === "string" && v.fields;
const enumTypeOf = (v) => {
  if (!v || typeof v !== "object") return undefined;
  try {
    return proto2.getEnumType(v);
  } catch {
    return undefined;
  }
};

for (const file of moduleFiles) {
  const protoFile = file.replace(/_pb\.js$/, ".proto");
  const text = fs.readFileSync(path.join(protoJsDir, file), "utf8");
  declarationsInText += (text.match(/\bproto2\.(makeMessageType|makeEnum)\(/g) ?? []).length;
  if (/\bproto3\./.test(text)) fail(`${file}: proto3 modules are not expected`);

  const exports = requireHere(path.join(protoJsDir, file));
  for (const value of Object.values(exports)) {
    let entry;
    if (isMessageType(value)) {
      entry = { typeName: value.typeName, kind: "message", file: protoFile, reflection: value };
    } else {
      const enumType = enumTypeOf(value);
      if (!enumType) continue;
      entry = { typeName: enumType.typeName, kind: "enum", file: protoFile, reflection: enumType };
    }
    if (!entry.typeName.startsWith(`${packageName}.`)) fail(`${entry.typeName}: outside ${packageName}`);
    const known = types.get(entry.typeName);
    if (known && known.file !== protoFile) fail(`${entry.typeName} declared in ${known.file} and ${protoFile}`);
    types.set(entry.typeName, entry);
  }
}

// --- nesting ------------------------------------------------------------------------------------
// protobuf-es names a nested type "<package>.<Outer>.<Inner>"; its parent is the longest known
// type name that prefixes it.
const children = new Map(); // parent typeName (or file name for top level) -> [entry]
for (const entry of types.values()) {
  const parts = entry.typeName.slice(packageName.length + 1).split(".");
  let parent = entry.file;
  if (parts.length > 1) {
    const parentName = `${packageName}.${parts.slice(0, -1).join(".")}`;
    const parentEntry = types.get(parentName);
    if (!parentEntry || parentEntry.kind !== "message") fail(`${entry.typeName}: no parent message ${parentName}`);
    if (parentEntry.file !== entry.file) fail(`${entry.typeName}: parent in another file`);
    parent = parentName;
  }
  entry.shortName = parts[parts.length - 1];
  if (!children.has(parent)) children.set(parent, []);
  children.get(parent).push(entry);
}

// --- rendering ------------------------------------------------------------------------------------
const scalarName = (t) => {
  const name = ScalarType[t];
  if (typeof name !== "string") fail(`unknown scalar type ${t}`);
  return name.toLowerCase();
};

function typeRef(field, kindHolder, fromFile, imports) {
  if (kindHolder.kind === "scalar") return scalarName(kindHolder.T);
  // Normalised field data holds the enum's EnumType (with typeName); raw data the enum object.
  const typeName = kindHolder.T.typeName ?? proto2.getEnumType(kindHolder.T).typeName;
  const target = types.get(typeName);
  if (!target) fail(`${field.name}: refers to unknown type ${typeName}`);
  if (target.file !== fromFile) imports.add(target.file);
  return `.${typeName}`;
}

function renderField(field, fromFile, imports, indent, inOneof) {
  if (field.default !== undefined) fail(`${field.name}: default values are not rendered`);
  if (field.delimited) fail(`${field.name}: groups are not rendered`);
  if (field.packed) fail(`${field.name}: packed fields are not rendered`);
  let type;
  let label = "";
  if (field.kind === "map") {
    const key = scalarName(field.K);
    type = `map<${key}, ${typeRef(field, field.V, fromFile, imports)}>`;
  } else {
    type = typeRef(field, field, fromFile, imports);
    if (!inOneof) label = field.repeated ? "repeated " : field.req ? "required " : "optional ";
  }
  return `${indent}${label}${type} ${field.name} = ${field.no};`;
}

function renderEnum(entry, indent) {
  const lines = [`${indent}enum ${entry.shortName} {`];
  const numbers = new Set();
  for (const value of entry.reflection.values) {
    if (numbers.has(value.no)) fail(`${entry.typeName}: aliased values are not rendered`);
    numbers.add(value.no);
    lines.push(`${indent}  ${value.name} = ${value.no};`);
  }
  lines.push(`${indent}}`);
  return lines;
}

function renderMessage(entry, imports, indent) {
  const lines = [`${indent}message ${entry.shortName} {`];
  const inner = `${indent}  `;
  const fields = entry.reflection.fields.list();
  const doneOneofs = new Set();
  for (const field of fields) {
    if (field.oneof) {
      if (doneOneofs.has(field.oneof.name)) continue;
      doneOneofs.add(field.oneof.name);
      lines.push(`${inner}oneof ${field.oneof.name} {`);
      for (const member of field.oneof.fields) {
        lines.push(renderField(member, entry.file, imports, `${inner}  `, true));
      }
      lines.push(`${inner}}`);
    } else {
      lines.push(renderField(field, entry.file, imports, inner, false));
    }
  }
  for (const child of children.get(entry.typeName) ?? []) {
    lines.push(...renderType(child, imports, inner));
  }
  lines.push(`${indent}}`);
  return lines;
}

function renderType(entry, imports, indent) {
  return entry.kind === "enum" ? renderEnum(entry, indent) : renderMessage(entry, imports, indent);
}

fs.mkdirSync(outDir, { recursive: true });
const writeIfChanged = (file, text) => {
  const target = path.join(outDir, file);
  if (fs.existsSync(target) && fs.readFileSync(target, "utf8") === text) return;
  fs.writeFileSync(target, text);
};

for (const jsFile of moduleFiles) {
  const protoFile = jsFile.replace(/_pb\.js$/, ".proto");
  const imports = new Set();
  const body = [];
  for (const entry of children.get(protoFile) ?? []) {
    body.push(...renderType(entry, imports, ""), "");
  }
  const head = [
    `// Written from ${jsFile} by host/voice/tools/proto_from_es.mjs; do not edit.`,
    'syntax = "proto2";',
    "",
    `package ${packageName};`,
    "",
    ...[...imports].sort().map((f) => `import "${f}";`),
  ];
  if (imports.size > 0) head.push("");
  writeIfChanged(protoFile, [...head, ...body].join("\n"));
}

// --- manifest for the host's test ---------------------------------------------------------------
if (types.size !== declarationsInText) {
  fail(`runtime reflection found ${types.size} types, the module text declares ${declarationsInText}`);
}
const manifest = {
  declarationsInText,
  types: [...types.values()]
    .sort((a, b) => a.typeName.localeCompare(b.typeName))
    .map((entry) =>
      entry.kind === "enum"
        ? {
            name: entry.typeName,
            kind: "enum",
            file: entry.file,
            values: entry.reflection.values.map((v) => ({ no: v.no, name: v.name })),
          }
        : {
            name: entry.typeName,
            kind: "message",
            file: entry.file,
            fields: entry.reflection.fields.list().map((f) => ({
              no: f.no,
              name: f.name,
              label: f.kind === "map" || f.repeated ? "repeated" : f.oneof ? "optional" : f.req ? "required" : "optional",
              ...(f.oneof ? { oneof: f.oneof.name } : {}),
            })),
          },
    ),
};
writeIfChanged("livekit_proto_manifest.json", `${JSON.stringify(manifest, null, 1)}\n`);
console.log(`[livekit-proto] ${moduleFiles.length} files, ${types.size} types`);
