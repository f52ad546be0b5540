/** One task as a Room shares it: the members whose active tasks include it. */
export interface SharedTask {
  taskId: string;
  contributors: string[];
}
