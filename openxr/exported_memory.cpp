// ExportedMemory: a Vulkan device of the GL context's driver allocating exportable memory.
#include "openxr/exported_memory.h"

#include <vulkan/vulkan.h>

#include <cstring>
#include <vector>

#include "openxr/xr_log.h"

namespace qarnix::openxr {

// Owns the Vulkan instance and device that exist only to allocate exportable memory. It also holds
// the UUIDs of the GL driver and device that this memory must match.
struct ExportedMemory::Device {
    VkInstance instance = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // Loaded through vkGetDeviceProcAddr, since vkGetMemoryFdKHR belongs to an extension rather
    // than core Vulkan.
    PFN_vkGetMemoryFdKHR getMemoryFd = nullptr;
    uint32_t memoryTypes = 0;  // bit per type index that is device-local
    uint8_t driverUuid[VK_UUID_SIZE] = {};
    uint8_t deviceUuid[VK_UUID_SIZE] = {};

    // The device is destroyed before its instance, as Vulkan requires. Either may still be null
    // when creation stopped early.
    ~Device() {
        if (device != VK_NULL_HANDLE) vkDestroyDevice(device, nullptr);
        if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
    }
};

namespace {

// This lets the GL-filled UUID buffers be compared with the Vulkan ones using VK_UUID_SIZE.
static_assert(VK_UUID_SIZE == GL_UUID_SIZE_EXT);

bool CurrentContextOffersImport() {
    // The extension query is made against the current GL context, so one must be current.
    return epoxy_has_gl_extension("GL_EXT_memory_object") && epoxy_has_gl_extension("GL_EXT_memory_object_fd");
}

// The current GL context's driver and first device UUIDs.
void CurrentContextUuids(uint8_t driver[GL_UUID_SIZE_EXT], uint8_t device[GL_UUID_SIZE_EXT]) {
    // The buffers are zeroed first, so a query that writes nothing leaves defined bytes for the
    // later comparisons.
    std::memset(driver, 0, GL_UUID_SIZE_EXT);
    std::memset(device, 0, GL_UUID_SIZE_EXT);
    glGetUnsignedBytevEXT(GL_DRIVER_UUID_EXT, driver);
    // Index 0 asks for the context's first device UUID.
    glGetUnsignedBytei_vEXT(GL_DEVICE_UUID_EXT, 0, device);
}

VkFormat VulkanFormatOf(int64_t glFormat) {
    // Only these two GL formats map to Vulkan. Any other gives UNDEFINED, and then Allocate
    // returns -1.
    if (glFormat == GL_SRGB8_ALPHA8) return VK_FORMAT_R8G8B8A8_SRGB;
    if (glFormat == GL_RGBA8) return VK_FORMAT_R8G8B8A8_UNORM;
    return VK_FORMAT_UNDEFINED;
}

bool HasDeviceExtension(VkPhysicalDevice physical, const char* name) {
    uint32_t count = 0;
    // The first call gets the count and the second fills a vector of that size.
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, extensions.data());
    for (const VkExtensionProperties& e : extensions)
        if (std::strcmp(e.extensionName, name) == 0) return true;
    return false;
}

}  // namespace

ExportedMemory::ExportedMemory(std::unique_ptr<Device> device) : device_(std::move(device)) {}
ExportedMemory::~ExportedMemory() = default;

std::unique_ptr<ExportedMemory> ExportedMemory::ForCurrentContext() {
    if (!CurrentContextOffersImport()) return nullptr;
    auto device = std::make_unique<Device>();
    CurrentContextUuids(device->driverUuid, device->deviceUuid);

    VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    application.pApplicationName = "Qarnix OpenXR runtime";
    // Vulkan 1.1 makes vkGetPhysicalDeviceProperties2 and vkGetImageMemoryRequirements2 core, and
    // both are used below.
    application.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instanceInfo.pApplicationInfo = &application;
    if (const VkResult r = vkCreateInstance(&instanceInfo, nullptr, &device->instance); r != VK_SUCCESS) {
        // The handle is reset so that Device's destructor does not destroy an instance that was
        // never created.
        device->instance = VK_NULL_HANDLE;
        LogXr(LogLevelInfo, "No Vulkan instance for shared swapchain memory (VkResult %d).", int(r));
        return nullptr;
    }
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(device->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> physicals(count);
    vkEnumeratePhysicalDevices(device->instance, &count, physicals.data());
    VkPhysicalDevice chosen = VK_NULL_HANDLE;
    for (VkPhysicalDevice physical : physicals) {
        VkPhysicalDeviceIDProperties ids{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
        VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        properties.pNext = &ids;
        vkGetPhysicalDeviceProperties2(physical, &properties);
        // A device is chosen only if both UUIDs equal the GL context's and it offers fd memory
        // export. This places the memory on the same device the GL driver imports from.
        if (std::memcmp(ids.driverUUID, device->driverUuid, VK_UUID_SIZE) == 0 &&
            std::memcmp(ids.deviceUUID, device->deviceUuid, VK_UUID_SIZE) == 0 &&
            HasDeviceExtension(physical, VK_KHR_EXTERNAL_MEMORY_FD_EXTENSION_NAME)) {
            chosen = physical;
            break;
        }
    }
    if (chosen == VK_NULL_HANDLE) {
        LogXr(LogLevelInfo, "No Vulkan device of the OpenGL context's driver exports memory (%u devices).", count);
        return nullptr;
    }
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(chosen, &memory);
    // Each device-local type sets its bit. If types 0 and 2 are device-local, memoryTypes becomes
    // 0b101 = 5.
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
        if (memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) device->memoryTypes |= 1u << i;

    const float priority = 1.0f;
    // queueFamilyIndex stays 0 from the zero-initialised structure, and one queue is requested.
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    const char* extensions[] = {VK_KHR_EXTERNAL_MEMORY_FD_EXTENSION_NAME};
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queue;
    deviceInfo.enabledExtensionCount = 1;
    deviceInfo.ppEnabledExtensionNames = extensions;
    if (const VkResult r = vkCreateDevice(chosen, &deviceInfo, nullptr, &device->device); r != VK_SUCCESS) {
        // This resets the handle for the same reason as the instance, so the destructor skips it.
        device->device = VK_NULL_HANDLE;
        LogXr(LogLevelInfo, "No Vulkan device for shared swapchain memory (VkResult %d).", int(r));
        return nullptr;
    }
    device->getMemoryFd =
        reinterpret_cast<PFN_vkGetMemoryFdKHR>(vkGetDeviceProcAddr(device->device, "vkGetMemoryFdKHR"));
    // Without the fd export function or any device-local type, null is returned. The Device's
    // destructor then releases the device and the instance.
    if (device->getMemoryFd == nullptr || device->memoryTypes == 0) return nullptr;
    return std::unique_ptr<ExportedMemory>(new ExportedMemory(std::move(device)));
}

bool ExportedMemory::CurrentContextCanImport() const {
    if (!CurrentContextOffersImport()) return false;
    uint8_t driver[GL_UUID_SIZE_EXT], device[GL_UUID_SIZE_EXT];
    CurrentContextUuids(driver, device);
    // A context on another GPU or driver reports different UUIDs and so is refused.
    return std::memcmp(driver, device_->driverUuid, VK_UUID_SIZE) == 0 &&
           std::memcmp(device, device_->deviceUuid, VK_UUID_SIZE) == 0;
}

int ExportedMemory::Allocate(uint32_t width, uint32_t height, uint32_t mips, int64_t glFormat, uint64_t* size) const {
    const VkFormat format = VulkanFormatOf(glFormat);
    // An unmapped format gives -1 before any Vulkan call is made.
    if (format == VK_FORMAT_UNDEFINED) return -1;
    // The image only tells the size and alignment the driver's layout needs.
    VkExternalMemoryImageCreateInfo external{VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_IMAGE_CREATE_INFO};
    external.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    VkImageCreateInfo imageInfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    // Chaining the external-memory info makes the reported requirements those of an exportable
    // image.
    imageInfo.pNext = &external;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = format;
    imageInfo.extent = {width, height, 1};
    imageInfo.mipLevels = mips;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                      VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VkImage image = VK_NULL_HANDLE;
    if (vkCreateImage(device_->device, &imageInfo, nullptr, &image) != VK_SUCCESS) return -1;
    VkMemoryDedicatedRequirements dedicated{VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 requirements2{VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2};
    requirements2.pNext = &dedicated;
    VkImageMemoryRequirementsInfo2 requirementsInfo{VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2};
    requirementsInfo.image = image;
    vkGetImageMemoryRequirements2(device_->device, &requirementsInfo, &requirements2);
    // The image exists only for the query and is destroyed at once, so the memory is allocated
    // without being bound to it.
    vkDestroyImage(device_->device, image, nullptr);
    const VkMemoryRequirements& requirements = requirements2.memoryRequirements;
    // Memory dedicated to one image would have to stay bound to it: such drivers copy instead.
    if (dedicated.requiresDedicatedAllocation) {
        LogXr(LogLevelInfo, "The Vulkan driver needs image-dedicated memory; swapchain images are copied.");
        return -1;
    }
    // The allowed types are those the image accepts that are also device-local. If none remain, -1
    // is returned.
    const uint32_t types = requirements.memoryTypeBits & device_->memoryTypes;
    if (types == 0) return -1;

    VkExportMemoryAllocateInfo exported{VK_STRUCTURE_TYPE_EXPORT_MEMORY_ALLOCATE_INFO};
    exported.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocation.pNext = &exported;
    allocation.allocationSize = requirements.size;
    // The lowest-indexed allowed type is used. For example, types = 0b0110 gives ctz 1, so memory
    // type 1.
    allocation.memoryTypeIndex = static_cast<uint32_t>(__builtin_ctz(types));
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (const VkResult r = vkAllocateMemory(device_->device, &allocation, nullptr, &memory); r != VK_SUCCESS) {
        LogXr(LogLevelError, "(xrCreateSwapchain) Allocating shared image memory failed (VkResult %d).", int(r));
        return -1;
    }
    VkMemoryGetFdInfoKHR fdInfo{VK_STRUCTURE_TYPE_MEMORY_GET_FD_INFO_KHR};
    fdInfo.memory = memory;
    fdInfo.handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    int fd = -1;
    // The exported fd uses the opaque fd handle type, the same one named on the image and the
    // allocation.
    const VkResult r = device_->getMemoryFd(device_->device, &fdInfo, &fd);
    // The fd holds the memory on its own: the Vulkan allocation is not needed past it.
    vkFreeMemory(device_->device, memory, nullptr);
    if (r != VK_SUCCESS) {
        LogXr(LogLevelError, "(xrCreateSwapchain) Exporting shared image memory failed (VkResult %d).", int(r));
        return -1;
    }
    *size = requirements.size;
    // Ownership of the fd passes to the caller, who must close it.
    return fd;
}

}  // namespace qarnix::openxr
