/* Stand-ins for the Node-API functions that LiveKit's room library refers to.
 *
 * The library ships as a Node add-on: besides its C entry points (livekit_ffi_*) it holds the
 * Node glue, whose references to Node-API must resolve when the file is loaded. The host never
 * runs that glue (nothing calls napi_register_module_v1), so each stand-in only reports failure
 * (napi_generic_failure) and touches none of its arguments. This file is built as its own small
 * shared library, loaded with RTLD_GLOBAL just before the room library, so the executables that
 * link the voice code need no exported symbols of their own. */

#define VOSTRAL_NAPI_GENERIC_FAILURE 9

#define VOSTRAL_NAPI_STUB(name) \
    __attribute__((visibility("default"))) int name(void); \
    int name(void) { return VOSTRAL_NAPI_GENERIC_FAILURE; }

VOSTRAL_NAPI_STUB(napi_add_env_cleanup_hook)
VOSTRAL_NAPI_STUB(napi_call_function)
VOSTRAL_NAPI_STUB(napi_call_threadsafe_function)
VOSTRAL_NAPI_STUB(napi_coerce_to_string)
VOSTRAL_NAPI_STUB(napi_create_arraybuffer)
VOSTRAL_NAPI_STUB(napi_create_bigint_words)
VOSTRAL_NAPI_STUB(napi_create_error)
VOSTRAL_NAPI_STUB(napi_create_external_arraybuffer)
VOSTRAL_NAPI_STUB(napi_create_function)
VOSTRAL_NAPI_STUB(napi_create_object)
VOSTRAL_NAPI_STUB(napi_create_promise)
VOSTRAL_NAPI_STUB(napi_create_reference)
VOSTRAL_NAPI_STUB(napi_create_string_utf8)
VOSTRAL_NAPI_STUB(napi_create_threadsafe_function)
VOSTRAL_NAPI_STUB(napi_create_typedarray)
VOSTRAL_NAPI_STUB(napi_define_class)
VOSTRAL_NAPI_STUB(napi_delete_reference)
VOSTRAL_NAPI_STUB(napi_fatal_exception)
VOSTRAL_NAPI_STUB(napi_get_and_clear_last_exception)
VOSTRAL_NAPI_STUB(napi_get_cb_info)
VOSTRAL_NAPI_STUB(napi_get_global)
VOSTRAL_NAPI_STUB(napi_get_named_property)
VOSTRAL_NAPI_STUB(napi_get_prototype)
VOSTRAL_NAPI_STUB(napi_get_reference_value)
VOSTRAL_NAPI_STUB(napi_get_typedarray_info)
VOSTRAL_NAPI_STUB(napi_get_undefined)
VOSTRAL_NAPI_STUB(napi_get_value_bigint_words)
VOSTRAL_NAPI_STUB(napi_get_value_bool)
VOSTRAL_NAPI_STUB(napi_get_value_string_utf8)
VOSTRAL_NAPI_STUB(napi_get_value_uint32)
VOSTRAL_NAPI_STUB(napi_is_error)
VOSTRAL_NAPI_STUB(napi_is_exception_pending)
VOSTRAL_NAPI_STUB(napi_reference_unref)
VOSTRAL_NAPI_STUB(napi_reject_deferred)
VOSTRAL_NAPI_STUB(napi_release_threadsafe_function)
VOSTRAL_NAPI_STUB(napi_remove_env_cleanup_hook)
VOSTRAL_NAPI_STUB(napi_resolve_deferred)
VOSTRAL_NAPI_STUB(napi_set_named_property)
VOSTRAL_NAPI_STUB(napi_strict_equals)
VOSTRAL_NAPI_STUB(napi_throw)
VOSTRAL_NAPI_STUB(napi_throw_error)
VOSTRAL_NAPI_STUB(napi_typeof)
VOSTRAL_NAPI_STUB(napi_unref_threadsafe_function)
VOSTRAL_NAPI_STUB(napi_unwrap)
VOSTRAL_NAPI_STUB(napi_wrap)
