/*
 * Defines the engine's message identifiers as global objects, each binding a message name to
 * option flags and, where the message carries data, to the type of its parameter. That type is
 * given as a pointer to a type record, as a class name for types of higher modules, or as one of
 * the private records below. Senders such as GameObject pass an identifier to SendMessageAny
 * together with a MessageData. The objects are built during static initialization, so static
 * initializers in other files must not rely on them being ready.
 */
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RTTI.h"

namespace
{
// Parameter types private to the sending module: records that no registration fills, serving only
// as the identity of that module's data.
#define TOVAN_UNREGISTERED_TYPE(Name) \
    const RTTI Name = {}
// Only the address of such a record tells one parameter type from another, so each kind of data
// needs its own. The unnamed namespace keeps the names local to this file; other code reaches a
// record through the identifier that points to it.
TOVAN_UNREGISTERED_TYPE(s_ControllerColliderHitType);
TOVAN_UNREGISTERED_TYPE(s_SpriteTilingType);
TOVAN_UNREGISTERED_TYPE(s_TilemapChangedType);
// Shared by the two tile messages at the end of the list, which therefore carry the same parameter
// type.
TOVAN_UNREGISTERED_TYPE(s_TilemapTileType);
#undef TOVAN_UNREGISTERED_TYPE
}

// Parameters given by class name belong to modules above the object model; they are looked up when
// the messages are numbered.
MessageIdentifier kOnAnimatorIK("OnAnimatorIK", MessageOptionInSupportedMask | MessageOptionSkipDisabledScripts | MessageOptionSendToScripts, GetIntMessageParameterType());
// Declared without a parameter type, unlike OnAnimatorIK, which takes an int.
MessageIdentifier kOnAnimatorMove("OnAnimatorMove", MessageOptionInSupportedMask | MessageOptionSkipDisabledScripts | MessageOptionSendToScripts);
// The 3D and 2D collision messages have separate parameter types, so data made for one must not be
// sent with the other. None of the six has MessageOptionSkipDisabledScripts, unlike OnAnimatorIK
// above.
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", MessageOptionInSupportedMask | MessageOptionSendToScripts, GetCollisionMessageParameterType());
MessageIdentifier kOnCollisionEnter2D("OnCollisionEnter2D", MessageOptionInSupportedMask | MessageOptionSendToScripts, GetCollision2DMessageParameterType());
MessageIdentifier kOnCollisionExit("OnCollisionExit", MessageOptionInSupportedMask | MessageOptionSendToScripts, GetCollisionMessageParameterType());
MessageIdentifier kOnCollisionExit2D("OnCollisionExit2D", MessageOptionInSupportedMask | MessageOptionSendToScripts, GetCollision2DMessageParameterType());
MessageIdentifier kOnCollisionStay("OnCollisionStay", MessageOptionInSupportedMask | MessageOptionSendToScripts, GetCollisionMessageParameterType());
MessageIdentifier kOnCollisionStay2D("OnCollisionStay2D", MessageOptionInSupportedMask | MessageOptionSendToScripts, GetCollision2DMessageParameterType());
// The option flags are independent of each other: this message has the skip flag without the
// send-to-scripts flag.
MessageIdentifier kOnDidVelocityChange("OnDidVelocityChange", MessageOptionInSupportedMask | MessageOptionSkipDisabledScripts, GetVector3fMessageParameterType());
MessageIdentifier kOnTransformChanged("OnTransformChanged", MessageOptionInSupportedMask, GetIntMessageParameterType());
// Giving the class by name spares this file the header of that class. The price is that a
// misspelled name still compiles and can show up only when the name is looked up.
MessageIdentifier kOnTriggerStay("OnTriggerStay", MessageOptionInSupportedMask | MessageOptionSendToScripts, "Collider");
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", MessageOptionInSupportedMask | MessageOptionSkipDisabledScripts | MessageOptionSendToScripts);
// From here on no message has MessageOptionInSupportedMask, so a mask of supported messages says
// nothing about whether a component handles one of them.
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", MessageOptionNone);
// Separate from OnAnimatorMove: this one carries root motion data and is not flagged for scripts,
// while OnAnimatorMove is flagged for scripts and has no parameter.
MessageIdentifier kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", MessageOptionNone, GetRootMotionDataMessageParameterType());
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", MessageOptionSendToScripts, GetBoolMessageParameterType());
MessageIdentifier kOnApplicationPause("OnApplicationPause", MessageOptionSendToScripts, GetBoolMessageParameterType());
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", MessageOptionSendToScripts);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", MessageOptionSendToScripts);
MessageIdentifier kOnBecameVisible("OnBecameVisible", MessageOptionSendToScripts);
MessageIdentifier kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", MessageOptionSendToScripts);
MessageIdentifier kOnCanvasGroupChanged("OnCanvasGroupChanged", MessageOptionSendToScripts);
MessageIdentifier kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", MessageOptionSendToScripts);
MessageIdentifier kOnCompositeColliderAdded("OnCompositeColliderAdded", MessageOptionNone, "CompositeCollider2D");
MessageIdentifier kOnCompositeColliderRemoved("OnCompositeColliderRemoved", MessageOptionNone, "CompositeCollider2D");
MessageIdentifier kOnConnectedToServer("OnConnectedToServer", MessageOptionSendToScripts);
// The private record serves by its address alone; its fields were never filled, so nothing useful
// can be read through this parameter type.
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", MessageOptionSendToScripts, &s_ControllerColliderHitType);
MessageIdentifier kOnCullSceneChanged("OnCullSceneChanged", MessageOptionNone);
MessageIdentifier kOnDidAddComponent("OnDidAddComponent", MessageOptionNone, Component::GetTypeStatic());
MessageIdentifier kOnDidDeleteMotion("OnDidDeleteMotion", MessageOptionNone);
MessageIdentifier kOnDidModifyAnimatorController("OnDidModifyAnimatorController", MessageOptionNone);
MessageIdentifier kOnDidModifyAvatar("OnDidModifyAvatar", MessageOptionNone);
MessageIdentifier kOnDidModifyMesh("OnDidModifyMesh", MessageOptionNone);
MessageIdentifier kOnDidModifyMeshBounds("OnDidModifyMeshBounds", MessageOptionNone);
MessageIdentifier kOnDidModifyMeshDelete("OnDidModifyMeshDelete", MessageOptionNone, "Mesh");
MessageIdentifier kOnDidModifyMotion("OnDidModifyMotion", MessageOptionNone);
MessageIdentifier kOnDidModifyOverrideClip("OnDidModifyOverrideClip", MessageOptionNone);
// GameObject::RemoveComponentAtIndex sends this after the component has left the list. The pointer
// it carries is null when the removed entry was empty, so handlers have to check it.
MessageIdentifier kOnDidRemoveComponent("OnDidRemoveComponent", MessageOptionNone, Component::GetTypeStatic());
// The parameter type is int here and in the other messages with a fourth argument; the name given
// there comes in addition to the int type and does not replace it.
MessageIdentifier kOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", MessageOptionSendToScripts, GetIntMessageParameterType(), "NetworkDisconnection");
MessageIdentifier kOnDisconnectedFromServer("OnDisconnectedFromServer", MessageOptionSendToScripts, GetIntMessageParameterType(), "NetworkDisconnection");
MessageIdentifier kOnFailedToConnect("OnFailedToConnect", MessageOptionSendToScripts, GetIntMessageParameterType(), "NetworkConnectionError");
MessageIdentifier kOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", MessageOptionSendToScripts, GetIntMessageParameterType(), "NetworkConnectionError");
MessageIdentifier kOnGridDimensionsChanged("OnGridDimensionsChanged", MessageOptionNone);
MessageIdentifier kOnJointBreak("OnJointBreak", MessageOptionSendToScripts, GetFloatMessageParameterType());
MessageIdentifier kOnJointBreak2D("OnJointBreak2D", MessageOptionSendToScripts, "Joint2D");
// Sent by both GameObject::SetLayer and GameObject::SetTag with empty data, so a handler cannot
// tell from the message which of the two changed.
MessageIdentifier kOnLayersChanged("OnLayersChanged", MessageOptionNone);
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", MessageOptionSendToScripts, GetIntMessageParameterType());
MessageIdentifier kOnMasterServerEvent("OnMasterServerEvent", MessageOptionSendToScripts, GetIntMessageParameterType(), "MasterServerEvent");
MessageIdentifier kOnMeshFilterChanged("OnMeshFilterChanged", MessageOptionNone);
// The GameObject class belongs to this layer, so its type record is passed directly and needs no
// lookup by name.
MessageIdentifier kOnParticleCollision("OnParticleCollision", MessageOptionSendToScripts, GameObject::GetTypeStatic());
MessageIdentifier kOnParticleTrigger("OnParticleTrigger", MessageOptionSendToScripts);
MessageIdentifier kOnPlayerConnected("OnPlayerConnected", MessageOptionSendToScripts, GetIntMessageParameterType(), "NetworkPlayer");
MessageIdentifier kOnPlayerDisconnected("OnPlayerDisconnected", MessageOptionSendToScripts, GetIntMessageParameterType(), "NetworkPlayer");
// These three rendering messages are marked to skip disabled scripts; OnBecameVisible and
// OnBecameInvisible are not.
MessageIdentifier kOnPostRender("OnPostRender", MessageOptionSkipDisabledScripts | MessageOptionSendToScripts);
MessageIdentifier kOnPreCull("OnPreCull", MessageOptionSkipDisabledScripts | MessageOptionSendToScripts);
MessageIdentifier kOnPreRender("OnPreRender", MessageOptionSkipDisabledScripts | MessageOptionSendToScripts);
MessageIdentifier kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", MessageOptionSendToScripts);
MessageIdentifier kOnRectTransformRemoved("OnRectTransformRemoved", MessageOptionSendToScripts);
MessageIdentifier kOnServerInitialized("OnServerInitialized", MessageOptionSendToScripts, GetIntMessageParameterType(), "NetworkPlayer");
MessageIdentifier kOnSetPolygon2D("OnSetPolygon2D", MessageOptionNone, GetPolygon2DMessageParameterType());
MessageIdentifier kOnSpriteTilingPropertyChange("OnSpriteTilingPropertyChange", MessageOptionNone, &s_SpriteTilingType);
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", MessageOptionSendToScripts, GetIntMessageParameterType(), "TerrainChangedFlags");
MessageIdentifier kOnTilemapChanged("OnTilemapChanged", MessageOptionNone, &s_TilemapChangedType);
MessageIdentifier kOnTransformChildrenChanged("OnTransformChildrenChanged", MessageOptionSendToScripts);
MessageIdentifier kOnTransformParentChanged("OnTransformParentChanged", MessageOptionSendToScripts);
// Enter and exit are left out of the supported mask while OnTriggerStay is in it, so only the stay
// message of the three can be tested through the mask.
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", MessageOptionSendToScripts, "Collider");
MessageIdentifier kOnTriggerEnter2D("OnTriggerEnter2D", MessageOptionSendToScripts, "Collider2D");
MessageIdentifier kOnTriggerExit("OnTriggerExit", MessageOptionSendToScripts, "Collider");
MessageIdentifier kOnTriggerExit2D("OnTriggerExit2D", MessageOptionSendToScripts, "Collider2D");
MessageIdentifier kOnTriggerStay2D("OnTriggerStay2D", MessageOptionSendToScripts, "Collider2D");
MessageIdentifier kOnTilemapTileChanged("kOnTilemapTileChanged", MessageOptionNone, &s_TilemapTileType);
MessageIdentifier kOnTilemapTilePreChange("kOnTilemapTilePreChange", MessageOptionNone, &s_TilemapTileType);
