#pragma once
// Skinning on the processor, for drivers without shader programs. A skinned submesh keeps its rest
// pose in the second half of its position, normal and tangent arrays and is drawn from the first:
// position = sum of w * (R_b (p_rest - c_b) + t_b) over the vertex's four kept influences (bone b,
// weight w), normal and tangent = the sums of w * R_b applied to their rest values, renormalised.
// The shader programs compute the same from the rest pose.

struct ModelSubmesh;

// Skins the drawn half of a submesh from its rest half with bone centres and translations (3 floats
// each) and rotations (9 floats each, column by column). Does nothing unless the submesh is skinned
// with exactly `bone_count` bones. Allocates nothing.
void model_skin_cpu(ModelSubmesh& submesh, const float* centres, const float* translations,
                    const float* rotations, int bone_count);
